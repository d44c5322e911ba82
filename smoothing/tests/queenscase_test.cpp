#include "smoothing/queenscase.h"
#include "smoothing/queenscase_indexed.h"
#include "smoothing/queensindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <random>
#include <ostream>
#include <string>
#include <vector>

namespace {

using smoothing::queenscase;
using smoothing::queenscase_indexed;
using smoothing::queensindex;
using smoothing::queensindexbuild;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float big23 = 0x1p23f; // 8388608: 0.5 above it rounds back to it
constexpr float big24 = 0x1p24f; // 0.5 either side rounds back to it

using point = std::array<float, 2>;
using pointset = std::vector<point>;

// A coordinate table with two rows more than there are grid points; the spare
// rows hold positions that would be found if they were searched.
struct coordtable {
  int npts;
  int maxpts;
  std::vector<float> coord;

  explicit coordtable(const pointset &p)
      : npts(static_cast<int>(p.size())), maxpts(npts + 2),
        coord(2 * static_cast<std::size_t>(maxpts)) {
    const float spare = p.empty() ? 0.0f : p[0][0];
    for (int j = 0; j < maxpts; ++j) {
      const bool used = j < npts;
      coord[static_cast<std::size_t>(j)] = used ? p[static_cast<std::size_t>(j)][0] : spare + 0.5f;
      coord[static_cast<std::size_t>(maxpts + j)] =
          used ? p[static_cast<std::size_t>(j)][1] : (p.empty() ? 0.0f : p[0][1]);
    }
  }
};

// The list of one search: nn, and nbr with sentinels on either side that
// must survive.
struct searchresult {
  int nn = -1;
  std::vector<int> nbr;
};

constexpr int sentinel = -7;
constexpr int guard = 4;

searchresult search(const coordtable &t, int ig, int maxnbr, const queensindex *index) {
  std::vector<int> buf(static_cast<std::size_t>(maxnbr + 2 * guard), sentinel);
  int nn = -1;
  int *nbr = buf.data() + guard;
  if (index != nullptr) {
    queenscase_indexed(*index, t.coord.data(), t.npts, ig, nn, nbr, t.maxpts, maxnbr);
  } else {
    queenscase(t.coord.data(), t.npts, ig, nn, nbr, t.maxpts, maxnbr);
  }
  for (int k = 0; k < guard; ++k) {
    EXPECT_EQ(buf[static_cast<std::size_t>(k)], sentinel) << "written before the list";
    EXPECT_EQ(buf[static_cast<std::size_t>(guard + maxnbr + k)], sentinel) << "written past the list";
  }
  return {nn, std::vector<int>(nbr, nbr + maxnbr)};
}

pointset grid(float x0, float y0, int nx, int ny) {
  pointset p;
  for (int iy = 0; iy < ny; ++iy) {
    for (int ix = 0; ix < nx; ++ix) {
      p.push_back({x0 + 0.5f * static_cast<float>(ix), y0 + 0.5f * static_cast<float>(iy)});
    }
  }
  return p;
}

pointset without(pointset p, std::size_t k) {
  p.erase(p.begin() + static_cast<std::ptrdiff_t>(k));
  return p;
}

pointset with(pointset p, point q) {
  p.push_back(q);
  return p;
}

struct searchcase {
  std::string name;
  pointset points;
  int ig;
  int nn;
  std::vector<int> stored; // nbr(1..min(nn, maxnbr))
  int maxnbr = 9;
};

// 5 x 5 grid from (9.25, 44.25), x varying fastest: (10.25, 45.25) is 13.
const pointset grid5 = grid(9.25f, 44.25f, 5, 5);
// 3 x 3 grid around (0, 0), which is 5.
const pointset ring = grid(-0.5f, -0.5f, 3, 3);

const std::vector<searchcase> &cases() {
  static const std::vector<searchcase> table = {
      {"interior", grid5, 13, 9, {7, 8, 9, 12, 13, 14, 17, 18, 19}},
      {"edge", grid5, 11, 6, {6, 7, 11, 12, 16, 17}},
      {"corner", grid5, 1, 4, {1, 2, 6, 7}},
      {"last_corner", grid5, 25, 4, {19, 20, 24, 25}},
      {"hole", without(ring, 5), 5, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"isolated", {{0.0f, 0.0f}, {5.0f, 5.0f}}, 2, 1, {2}},
      {"diagonal_not_one_away",
       {{0, 0}, {1.0f, 0}, {0.5f, 0.5f}, {0, 1.0f}, {-0.5f, -0.5f}, {1, 1}, {0.5f, -0.5f},
        {-0.5f, 1.0f}},
       1, 4, {1, 3, 5, 7}},
      {"copy_of_centre", {{10.25f, 45.25f}, {10.25f, 45.25f}, {10.75f, 45.25f}}, 1, 2, {1, 3}},
      {"copy_of_centre_second", {{10.25f, 45.25f}, {10.25f, 45.25f}, {10.75f, 45.25f}}, 2, 2, {2, 3}},
      {"two_at_one_position", {{0.5f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0f}}, 2, 3, {1, 2, 3}},
      // 0.1 + 0.5 rounds to the stored 0.6; 0.6 - 0.5 does not give the stored 0.1.
      {"inexact_forward", {{0.1f, 5.0f}, {0.6f, 5.0f}}, 1, 2, {1, 2}},
      {"inexact_backward", {{0.1f, 5.0f}, {0.6f, 5.0f}}, 2, 1, {2}},
      {"nan_never_a_neighbour", {{0, 0}, {nan, 0}, {0.5f, nan}, {0.5f, 0}, {nan, nan}}, 1, 2, {1, 4}},
      {"nan_centre", {{0, 0}, {nan, 0}, {0.5f, nan}, {0.5f, 0}, {nan, nan}}, 2, 1, {2}},
      {"nan_centre_both", {{0, 0}, {nan, 0}, {0.5f, nan}, {0.5f, 0}, {nan, nan}}, 5, 1, {5}},
      {"signed_zero_positions",
       {{0.5f, 0.5f}, {-0.0f, 0.5f}, {0.5f, -0.0f}, {-0.0f, -0.0f}}, 1, 4, {1, 2, 3, 4}},
      {"signed_zero_centre",
       {{0.5f, 0.5f}, {-0.0f, 0.5f}, {0.5f, -0.0f}, {-0.0f, -0.0f}}, 4, 4, {1, 2, 3, 4}},
      {"ring_and_extra_after", with(ring, {0.5f, 0.0f}), 5, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"ring_and_extra_first", [] {
         pointset p = ring;
         p.insert(p.begin(), {0.5f, 0.0f});
         return p;
       }(), 6, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // At 2^23 the step up rounds back: a copy of the centre matches row 3,
      // (X0, Y0 + 0.5) rows 2 and 6.
      {"magnitude_2p23", {{big23, 0}, {big23, 0}, {big23 - 0.5f, 0}, {big23, 0.5f}}, 1, 5,
       {1, 2, 3, 4, 4}},
      // Above 2^23 an odd coordinate rounds half a unit up and down to the
      // even values: points 1.0 away are found.
      {"odd_past_2p23",
       {{big23 + 1.0f, 0}, {big23 + 2.0f, 0}, {big23, 0}, {big23 + 1.0f, 0}}, 1, 3, {1, 2, 3}},
      // At 2^24 every row asks for X0: a copy matches rows 3 and 4, a point
      // half a cell north rows 2, 6 and 8, south rows 1, 5 and 7.
      {"magnitude_2p24", {{big24, 0}, {big24, 0}, {big24, 0.5f}, {big24, -0.5f}}, 1, 9,
       {1, 2, 2, 3, 3, 3, 4, 4, 4}},
      {"magnitude_2p24_overflow",
       {{big24, 0}, {big24, 0}, {big24, 0.5f}, {big24, -0.5f}, {big24 + 2.0f, 0}, {big24, 0.5f}},
       1, 12, {1, 2, 2, 3, 3, 3, 4, 4, 4}},
      {"infinite_centre", {{inf, 0}, {inf, 0}, {inf, 0.5f}, {-inf, 0}}, 1, 6, {1, 2, 2, 3, 3, 3}},
      {"small_list", grid5, 13, 9, {7, 8, 9, 12}, 4},
      {"no_list", grid5, 13, 9, {}, 0},
  };
  return table;
}

void PrintTo(const searchcase &c, std::ostream *os) { *os << c.name; }

class SearchTable : public ::testing::TestWithParam<searchcase> {};

void expectlist(const searchcase &c, const searchresult &got) {
  EXPECT_EQ(got.nn, c.nn);
  std::vector<int> expected = c.stored;
  expected.resize(static_cast<std::size_t>(c.maxnbr), 0); // entries after nn are 0
  EXPECT_EQ(got.nbr, expected);
}

TEST_P(SearchTable, PlainScan) {
  const searchcase &c = GetParam();
  const coordtable t(c.points);
  expectlist(c, search(t, c.ig, c.maxnbr, nullptr));
}

TEST_P(SearchTable, Indexed) {
  const searchcase &c = GetParam();
  const coordtable t(c.points);
  queensindex index;
  queensindexbuild(index, t.coord.data(), t.npts, t.maxpts);
  expectlist(c, search(t, c.ig, c.maxnbr, &index));
}

INSTANTIATE_TEST_SUITE_P(Coordinates, SearchTable, ::testing::ValuesIn(cases()),
                         [](const auto &tc) { return tc.param.name; });

TEST(QueensCase, NoPointsLeavesTheListCleared) {
  coordtable t({{0.0f, 0.0f}, {0.5f, 0.0f}});
  t.npts = 0;
  queensindex index;
  queensindexbuild(index, t.coord.data(), t.npts, t.maxpts);
  const searchcase none{"none", {}, 1, 0, {}};
  expectlist(none, search(t, 1, 9, nullptr));
  expectlist(none, search(t, 1, 9, &index));
}

// The indexed search against the plain scan, for every centre of a set and
// with a list long enough to show every match in order.
void expectsame(const pointset &p) {
  const coordtable t(p);
  queensindex index;
  queensindexbuild(index, t.coord.data(), t.npts, t.maxpts);
  for (int maxnbr : {9, 40}) {
    for (int ig = 1; ig <= t.npts; ++ig) {
      const searchresult plain = search(t, ig, maxnbr, nullptr);
      const searchresult indexed = search(t, ig, maxnbr, &index);
      ASSERT_EQ(indexed.nn, plain.nn) << "ig = " << ig << ", maxnbr = " << maxnbr;
      ASSERT_EQ(indexed.nbr, plain.nbr) << "ig = " << ig << ", maxnbr = " << maxnbr;
    }
  }
}

pointset shuffled(pointset p, unsigned seed) {
  std::mt19937 gen(seed);
  std::shuffle(p.begin(), p.end(), gen);
  return p;
}

TEST(QueensCaseIndexed, SameAsThePlainScanOnTheTables) {
  for (const searchcase &c : cases()) {
    SCOPED_TRACE(c.name);
    expectsame(c.points);
  }
}

TEST(QueensCaseIndexed, SameAsThePlainScanOnGrids) {
  expectsame(grid(-10.25f, 30.75f, 20, 15));
  expectsame(shuffled(grid(100.25f, -60.25f, 18, 12), 1));
}

TEST(QueensCaseIndexed, SameAsThePlainScanWithHolesAndDuplicates) {
  std::mt19937 gen(2);
  pointset p;
  for (const point &q : grid(0.25f, 0.25f, 16, 16)) {
    const auto roll = gen() % 10;
    if (roll != 0) {
      p.push_back(q);
    }
    if (roll == 1 || roll == 2) {
      p.push_back(q);
    }
  }
  expectsame(shuffled(p, 3));
}

TEST(QueensCaseIndexed, SameAsThePlainScanOnInexactValues) {
  // Positions reached along different roundings: k * 0.1, 0.1 + 0.5 k, and
  // the nearest single to the decimal value.
  pointset p;
  for (int k = 0; k < 12; ++k) {
    const float fk = static_cast<float>(k);
    for (int m = 0; m < 6; ++m) {
      const float fm = static_cast<float>(m);
      p.push_back({0.1f * fk, 0.5f * fm + 0.6f});
      p.push_back({0.1f + 0.5f * fk, 0.1f * fm});
      p.push_back({static_cast<float>(0.1 * k + 0.5), static_cast<float>(0.6 + 0.5 * m)});
    }
  }
  expectsame(shuffled(p, 4));
}

TEST(QueensCaseIndexed, SameAsThePlainScanOnSpecialValues) {
  const float specials[] = {0.0f, -0.0f, 0.5f, -0.5f, nan, -nan, inf, -inf};
  pointset p;
  for (float x : specials) {
    for (float y : specials) {
      p.push_back({x, y});
    }
  }
  p.push_back({-0.0f, -0.0f});
  p.push_back({nan, 0.5f});
  expectsame(shuffled(p, 5));
}

TEST(QueensCaseIndexed, SameAsThePlainScanAtHugeMagnitudes) {
  std::mt19937 gen(6);
  pointset p;
  for (float base : {big23, big24, 0x1p25f, -big23, -big24}) {
    for (int k = 0; k < 40; ++k) {
      const float dx = 0.5f * static_cast<float>(static_cast<int>(gen() % 9) - 4);
      const float dy = 0.5f * static_cast<float>(static_cast<int>(gen() % 5) - 2);
      p.push_back({base + dx, dy});
      p.push_back({dy, base + dx});
    }
  }
  expectsame(p);
}

TEST(QueensCaseIndexed, SameAsThePlainScanOnRandomPoints) {
  std::mt19937 gen(7);
  for (int set = 0; set < 20; ++set) {
    pointset p;
    const int n = 50 + static_cast<int>(gen() % 150);
    std::uniform_int_distribution<int> cell(-6, 6);
    std::uniform_real_distribution<float> any(-1e6f, 1e6f);
    for (int k = 0; k < n; ++k) {
      // Mostly a crowded small grid with repeats; now and then any value.
      if (gen() % 8 == 0) {
        p.push_back({any(gen), any(gen)});
      } else {
        p.push_back({0.5f * static_cast<float>(cell(gen)) + 0.25f,
                     0.5f * static_cast<float>(cell(gen)) - 0.75f});
      }
    }
    SCOPED_TRACE(set);
    expectsame(p);
  }
}

} // namespace
