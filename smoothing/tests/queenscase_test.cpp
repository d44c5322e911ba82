// The plain and the indexed queen's case search on tables, and the indexed against the plain.
#include "smoothing/queenscase.h"
#include "smoothing/queenscase_indexed.h"
#include "smoothing/queensindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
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
using smoothing::settings;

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

// Without settings the routines are called with their default ones.
searchresult search(const coordtable &t, int ig, int maxnbr, const queensindex *index,
                    const settings *s = nullptr) {
  std::vector<int> buf(static_cast<std::size_t>(maxnbr + 2 * guard), sentinel);
  int nn = -1;
  int *nbr = buf.data() + guard;
  if (index != nullptr && s != nullptr) {
    queenscase_indexed(*index, t.coord.data(), t.npts, ig, nn, nbr, t.maxpts, maxnbr, *s);
  } else if (index != nullptr) {
    queenscase_indexed(*index, t.coord.data(), t.npts, ig, nn, nbr, t.maxpts, maxnbr);
  } else if (s != nullptr) {
    queenscase(t.coord.data(), t.npts, ig, nn, nbr, t.maxpts, maxnbr, *s);
  } else {
    queenscase(t.coord.data(), t.npts, ig, nn, nbr, t.maxpts, maxnbr);
  }
  for (int k = 0; k < guard; ++k) {
    EXPECT_EQ(buf[static_cast<std::size_t>(k)], sentinel) << "written before the list";
    EXPECT_EQ(buf[static_cast<std::size_t>(guard + maxnbr + k)], sentinel) << "written past the list";
  }
  return {nn, std::vector<int>(nbr, nbr + maxnbr)};
}

pointset grid(float x0, float y0, int nx, int ny, float step = 0.5f) {
  pointset p;
  for (int iy = 0; iy < ny; ++iy) {
    for (int ix = 0; ix < nx; ++ix) {
      p.push_back({x0 + step * static_cast<float>(ix), y0 + step * static_cast<float>(iy)});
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
  int nn;                  // every member, as queenscount counts them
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

// The searches stop counting at the list's capacity plus one.
void expectlist(const searchcase &c, const searchresult &got) {
  EXPECT_EQ(got.nn, std::min(c.nn, c.maxnbr + 1));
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

TEST_P(SearchTable, Count) {
  const searchcase &c = GetParam();
  const coordtable t(c.points);
  EXPECT_EQ(smoothing::queenscount(t.coord.data(), t.npts, c.ig, t.maxpts), c.nn);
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

// The search on other grids: a spacing other than 0.5, positions matched
// within a tolerance, and longitudes that wrap at the date line.

// The plain scan extended by the rule as it reads: the shifted values each
// rounded to single precision, the eight rows in order, under the wrap
// XP + (-360) beside XP and XM + 360 beside XM in the rows that ask for
// them, and with a tolerance |X - XP| <= T = D / 1000 in place of X = XP.
// Every match is returned, past any capacity.
std::vector<int> extendedscan(const pointset &p, int ig, const settings &s) {
  const float x0 = p[static_cast<std::size_t>(ig - 1)][0];
  const float y0 = p[static_cast<std::size_t>(ig - 1)][1];
  const float d = s.spacing;
  const float t = d / 1000.0f;
  const float xp = x0 + d;
  const float xm = x0 + (-d);
  const float yp = y0 + d;
  const float ym = y0 + (-d);
  const float xpw = xp + (-360.0f);
  const float xmw = xm + 360.0f;
  auto eq = [&](float v, float a) { return s.tolerant ? std::fabs(v - a) <= t : v == a; };
  std::vector<int> list;
  for (int j = 1; j <= static_cast<int>(p.size()); ++j) {
    if (j == ig) {
      list.push_back(j);
      continue;
    }
    const float x = p[static_cast<std::size_t>(j - 1)][0];
    const float y = p[static_cast<std::size_t>(j - 1)][1];
    const bool isxp = eq(x, xp) || (s.wrap && eq(x, xpw));
    const bool isxm = eq(x, xm) || (s.wrap && eq(x, xmw));
    const bool rows[] = {eq(x, x0) && eq(y, ym), eq(x, x0) && eq(y, yp), isxp && eq(y, y0),
                         isxm && eq(y, y0),      isxp && eq(y, ym),      isxp && eq(y, yp),
                         isxm && eq(y, ym),      isxm && eq(y, yp)};
    for (bool row : rows) {
      if (row) {
        list.push_back(j);
      }
    }
  }
  return list;
}

// A grid written as a coordinate file gives it, each value with `decimals`
// decimals: every coordinate the nearest single to its decimal text.
pointset decimalgrid(double x0, double y0, int nx, int ny, double step, int decimals = 6) {
  pointset p;
  char text[64];
  auto written = [&](double v) {
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return std::stof(text);
  };
  for (int iy = 0; iy < ny; ++iy) {
    for (int ix = 0; ix < nx; ++ix) {
      p.push_back({written(x0 + step * ix), written(y0 + step * iy)});
    }
  }
  return p;
}

struct gridcase {
  std::string name;
  pointset points;
  int ig;
  settings s;
  std::vector<int> list; // every entry, nn of them
};

void PrintTo(const gridcase &c, std::ostream *os) { *os << c.name; }

settings spacing(float d) { return {d, false, {}}; }
settings wrapped(float d = 0.5f) { return {d, true, {}}; }
settings within(float d, bool wrap = false) {
  settings s{d, wrap, {}};
  s.tolerant = true;
  return s;
}

// Longitudes across the date line in both conventions, three latitudes each,
// longitude varying fastest.
pointset lons(std::vector<float> x, std::vector<float> y) {
  pointset p;
  for (float yv : y) {
    for (float xv : x) {
      p.push_back({xv, yv});
    }
  }
  return p;
}
const pointset dateline = lons({-179.75f, -179.25f, 179.25f, 179.75f}, {-0.25f, 0.25f, 0.75f});
const pointset meridian = lons({0.25f, 0.75f, 359.25f, 359.75f}, {-0.25f, 0.25f, 0.75f});
const pointset northpole = lons({-179.75f, -179.25f, 179.25f, 179.75f}, {89.25f, 89.75f});
const pointset southpole = lons({0.25f, 0.75f, 359.25f, 359.75f}, {-89.75f, -89.25f});

// Under --spacing 1 T is 0x1.0624dep-10 (0.001 rounded); 1 + T lies
// between the two floats 0x1.004188p+0 and 0x1.00418ap+0, and their
// differences from 1 are exact.
const pointset edgeoftolerance = {{0.0f, 0.0f},          {0x1.004188p+0f, 0.0f},
                                  {0x1.00418ap+0f, 0.0f}, {-0x1.004188p+0f, 0.0f},
                                  {0.0f, 0x1.00418ap+0f}, {0.0f, -0x1.004188p+0f},
                                  {0x1.0624dep-10f, 1.0f}, {0x1.0628p-10f, -1.0f}};

// Twelve grid points within T of (0.1, 0): the centre's neighbourhood does
// not fit the list.
pointset crowded() {
  pointset p{{0.0f, 0.0f}};
  for (int k = 0; k < 12; ++k) {
    p.push_back({0.1f + 0x1p-20f * static_cast<float>(k - 6), 0x1p-21f * static_cast<float>(k)});
  }
  return p;
}

const std::vector<gridcase> &gridcases() {
  static const std::vector<gridcase> table = {
      {"spacing_1_interior", grid(0.5f, 10.5f, 5, 5, 1.0f), 13, spacing(1.0f),
       {7, 8, 9, 12, 13, 14, 17, 18, 19}},
      {"spacing_1_corner", grid(0.5f, 10.5f, 5, 5, 1.0f), 25, spacing(1.0f), {19, 20, 24, 25}},
      {"spacing_1_half_a_cell_is_not",
       {{0.5f, 0.5f}, {1.0f, 0.5f}, {1.5f, 0.5f}, {0.5f, 1.0f}, {0.5f, 1.5f}, {1.5f, -0.5f}}, 1,
       spacing(1.0f), {1, 3, 5, 6}},
      {"spacing_0_25_interior", grid(10.125f, 45.125f, 3, 3, 0.25f), 5, spacing(0.25f),
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"spacing_0_25_not_0_5", grid(10.125f, 45.125f, 5, 1, 0.25f), 3, spacing(0.25f), {2, 3, 4}},
      // Matched exactly, 0.2 + 0.1 rounds to the stored 0.3; 0.3 - 0.1 does
      // not give the stored 0.2; between 0.6 and 0.7 neither way meets.
      {"exact_0_1_forward", {{0.2f, 5.0f}, {0.3f, 5.0f}}, 1, spacing(0.1f), {1, 2}},
      {"exact_0_1_backward", {{0.2f, 5.0f}, {0.3f, 5.0f}}, 2, spacing(0.1f), {2}},
      {"exact_0_1_neither", {{0.6f, 5.0f}, {0.7f, 5.0f}}, 1, spacing(0.1f), {1}},
      {"exact_0_1_second_coordinate", {{5.0f, 0.2f}, {5.0f, 0.3f}, {5.0f, 0.1f}}, 1,
       spacing(0.1f), {1, 2, 3}},
      {"exact_0_1_second_coordinate_back", {{5.0f, 0.2f}, {5.0f, 0.3f}, {5.0f, 0.1f}}, 2,
       spacing(0.1f), {2}},
      // Within the tolerance every one of them meets both ways.
      {"within_0_1_forward", {{0.2f, 5.0f}, {0.3f, 5.0f}}, 1, within(0.1f), {1, 2}},
      {"within_0_1_backward", {{0.2f, 5.0f}, {0.3f, 5.0f}}, 2, within(0.1f), {1, 2}},
      {"within_0_1_both", {{0.6f, 5.0f}, {0.7f, 5.0f}}, 1, within(0.1f), {1, 2}},
      {"within_0_1_second_coordinate_back", {{5.0f, 0.2f}, {5.0f, 0.3f}, {5.0f, 0.1f}}, 2,
       within(0.1f), {1, 2}},
      {"within_the_edge_of_the_tolerance", edgeoftolerance, 1, within(1.0f), {1, 2, 4, 6, 7}},
      // Two grid points within T of one position are both listed; a second
      // one within T of the centre is not, as its exact copy is not.
      {"within_two_near_one_position",
       {{0.0f, 0.0f}, {0.1f, 0.0f}, {0.1f + 4e-5f, 3e-5f}, {4e-5f, -4e-5f}, {4e-5f, 0.1f}}, 1,
       within(0.1f), {1, 2, 3, 5}},
      {"within_copy_of_centre", {{10.25f, 45.25f}, {10.25f + 1e-5f, 45.25f}, {10.75f, 45.25f}}, 1,
       within(0.5f), {1, 3}},
      {"within_crowded", crowded(), 1, within(0.1f), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"within_infinite_matches_nothing",
       {{inf, 0.0f}, {inf, 0.0f}, {inf, 0.5f}, {0.5f, inf}, {-inf, 0.0f}}, 1, within(0.5f), {1}},
      {"within_next_to_infinite",
       {{0.0f, 0.0f}, {inf, 0.0f}, {0.5f, inf}, {0.5f, 0.0f}, {nan, 0.5f}}, 1, within(0.5f),
       {1, 4}},
      {"within_signed_zero", {{0.5f, 0.5f}, {-0.0f, 0.5f}, {0.5f, -0.0f}, {-1e-9f, 1e-9f}}, 1,
       within(0.5f), {1, 2, 3, 4}},
      {"spacing_0_5_is_the_default", grid5, 13, spacing(0.5f), {7, 8, 9, 12, 13, 14, 17, 18, 19}},
      {"no_wrap_at_the_date_line", dateline, 8, spacing(0.5f), {3, 4, 7, 8, 11, 12}},
      {"wrap_east_edge", dateline, 8, wrapped(), {1, 3, 4, 5, 7, 8, 9, 11, 12}},
      {"wrap_west_edge", dateline, 5, wrapped(), {1, 2, 4, 5, 6, 8, 9, 10, 12}},
      {"wrap_inside", dateline, 6, wrapped(), {1, 2, 5, 6, 9, 10}},
      {"wrap_0_to_360_east_edge", meridian, 8, wrapped(), {1, 3, 4, 5, 7, 8, 9, 11, 12}},
      {"wrap_0_to_360_west_edge", meridian, 5, wrapped(), {1, 2, 4, 5, 6, 8, 9, 10, 12}},
      {"wrap_north_pole_row", northpole, 8, wrapped(), {1, 3, 4, 5, 7, 8}},
      {"wrap_south_pole_row", southpole, 1, wrapped(), {1, 2, 4, 5, 6, 8}},
      {"wrap_spacing_1", lons({0.5f, 1.5f, 358.5f, 359.5f}, {0.5f}), 4, wrapped(1.0f), {1, 3, 4}},
      // At 0.1 degrees: 359.95 + 0.1 - 360 misses the stored 0.05 by 19
      // ulps, within the tolerance.
      {"exact_wrap_0_1_misses", lons({0.05f, 359.95f}, {0.05f}), 2, wrapped(0.1f), {2}},
      {"exact_wrap_0_1_meets", lons({0.05f, 359.95f}, {0.05f}), 1, wrapped(0.1f), {1, 2}},
      {"within_wrap_0_1_east", lons({-179.95f, 179.95f}, {0.05f}), 2, within(0.1f, true), {1, 2}},
      {"within_wrap_0_1_west", lons({-179.95f, 179.95f}, {0.05f}), 1, within(0.1f, true), {1, 2}},
      {"within_wrap_0_1_at_0", lons({0.05f, 359.95f}, {0.05f, 0.15f}), 1, within(0.1f, true),
       {1, 2, 3, 4}},
      // Two longitudes 180 apart: the other one lies both east and west, and
      // each of the rows of XP and XM lists it.
      {"wrap_two_longitudes", lons({0.0f, 180.0f}, {-180.0f, 0.0f, 180.0f}), 3, wrapped(180.0f),
       {1, 2, 2, 3, 4, 4, 5, 6, 6}},
      {"wrap_two_longitudes_alone", lons({-90.0f, 90.0f}, {0.0f}), 1, wrapped(180.0f), {1, 2, 2}},
      {"within_wrap_two_longitudes_alone", lons({-90.0f, 90.0f}, {0.0f}), 1, within(180.0f, true),
       {1, 2, 2}},
      {"wrap_duplicate_across", with(dateline, {-179.75f, 0.25f}), 8, wrapped(),
       {1, 3, 4, 5, 7, 8, 9, 11, 12, 13}},
      // 180.25 and -179.75 name one longitude: both are east of 179.75, but
      // only 179.75 is west of -179.75.
      {"wrap_one_longitude_written_twice", {{179.75f, 0.0f}, {180.25f, 0.0f}, {-179.75f, 0.0f}},
       1, wrapped(), {1, 2, 3}},
      {"wrap_one_longitude_written_twice_back",
       {{179.75f, 0.0f}, {180.25f, 0.0f}, {-179.75f, 0.0f}}, 3, wrapped(), {1, 3}},
      // At 2^33 neither the spacing nor 360 moves X: every X-row asks for
      // X0 both ways, and a copy still comes once per row.
      {"wrap_once_per_row", {{0x1p33f, 0.0f}, {0x1p33f, 0.0f}}, 1, wrapped(), {1, 2, 2}},
      {"within_wrap_once_per_row", {{0x1p33f, 0.0f}, {0x1p33f, 0.0f}}, 1, within(0.5f, true),
       {1, 2, 2}},
      {"wrap_nan_never_a_neighbour", {{179.75f, 0.0f}, {nan, 0.0f}, {-179.75f, nan}}, 1, wrapped(),
       {1}},
  };
  return table;
}

class GridTable : public ::testing::TestWithParam<gridcase> {};

// The searches stop counting at the list's capacity plus one.
void expectlist(const std::vector<int> &all, int maxnbr, const searchresult &got) {
  const auto nn = static_cast<std::ptrdiff_t>(all.size());
  EXPECT_EQ(got.nn, static_cast<int>(std::min<std::ptrdiff_t>(nn, maxnbr + 1)));
  std::vector<int> stored(all.begin(), all.begin() + std::min<std::ptrdiff_t>(maxnbr, nn));
  stored.resize(static_cast<std::size_t>(maxnbr), 0);
  EXPECT_EQ(got.nbr, stored);
}

TEST_P(GridTable, ExtendedScan) {
  const gridcase &c = GetParam();
  EXPECT_EQ(extendedscan(c.points, c.ig, c.s), c.list);
}

TEST_P(GridTable, PlainScan) {
  const gridcase &c = GetParam();
  const coordtable t(c.points);
  for (int maxnbr : {9, 4}) {
    expectlist(c.list, maxnbr, search(t, c.ig, maxnbr, nullptr, &c.s));
  }
  EXPECT_EQ(smoothing::queenscount(t.coord.data(), t.npts, c.ig, t.maxpts, c.s),
            static_cast<std::int64_t>(c.list.size()));
}

TEST_P(GridTable, Indexed) {
  const gridcase &c = GetParam();
  const coordtable t(c.points);
  queensindex index;
  queensindexbuild(index, t.coord.data(), t.npts, t.maxpts, c.s);
  for (int maxnbr : {9, 4}) {
    expectlist(c.list, maxnbr, search(t, c.ig, maxnbr, &index, &c.s));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, GridTable, ::testing::ValuesIn(gridcases()),
                         [](const auto &tc) { return tc.param.name; });

// Both searches against the extended scan, for every centre of a set.
void expectextended(const pointset &p, const settings &s, int maxnbr = 40) {
  const coordtable t(p);
  queensindex index;
  queensindexbuild(index, t.coord.data(), t.npts, t.maxpts, s);
  for (int ig = 1; ig <= t.npts; ++ig) {
    const std::vector<int> all = extendedscan(p, ig, s);
    SCOPED_TRACE("ig = " + std::to_string(ig));
    const searchresult plain = search(t, ig, maxnbr, nullptr, &s);
    const searchresult indexed = search(t, ig, maxnbr, &index, &s);
    expectlist(all, maxnbr, plain);
    expectlist(all, maxnbr, indexed);
    if (::testing::Test::HasFailure()) {
      return;
    }
  }
}

TEST(QueensCaseSettings, DefaultsAreThePlainSearch) {
  for (const searchcase &c : cases()) {
    SCOPED_TRACE(c.name);
    const coordtable t(c.points);
    queensindex index;
    queensindexbuild(index, t.coord.data(), t.npts, t.maxpts, settings{});
    const settings s;
    const searchresult plain = search(t, c.ig, c.maxnbr, nullptr, &s);
    const searchresult indexed = search(t, c.ig, c.maxnbr, &index, &s);
    expectlist(c, plain);
    expectlist(c, indexed);
  }
}

TEST(QueensCaseSettings, SameAsTheExtendedScanOnTheTables) {
  for (const gridcase &c : gridcases()) {
    SCOPED_TRACE(c.name);
    expectextended(c.points, c.s);
  }
}

TEST(QueensCaseSettings, SameAsTheExtendedScanAtOtherSpacings) {
  expectextended(shuffled(grid(-10.5f, 30.5f, 15, 12, 1.0f), 11), spacing(1.0f));
  expectextended(shuffled(grid(100.125f, -60.125f, 15, 12, 0.25f), 12), spacing(0.25f));
  // Values 0.1 apart meet one way, both ways or not at all.
  expectextended(shuffled(decimalgrid(-1.0, 44.0, 25, 8, 0.1), 13), spacing(0.1f));
  expectextended(shuffled(decimalgrid(0.05, 0.05, 8, 25, 0.1), 14), spacing(0.1f));
  // A 0.5 grid under a spacing of 1.0 and of 0.25.
  expectextended(grid5, spacing(1.0f));
  expectextended(grid5, spacing(0.25f));
}

TEST(QueensCaseSettings, SameAsTheExtendedScanOnGlobalGrids) {
  // Both longitude conventions at 5 degrees, poles' rows included, with
  // holes and repeated points.
  std::mt19937 gen(15);
  for (float west : {-177.5f, 2.5f}) {
    pointset p;
    for (const point &q : grid(west, -87.5f, 72, 36, 5.0f)) {
      const auto roll = gen() % 20;
      if (roll != 0) {
        p.push_back(q);
      }
      if (roll == 1) {
        p.push_back(q);
      }
    }
    SCOPED_TRACE(west);
    expectextended(shuffled(p, 16), wrapped(5.0f));
    expectextended(shuffled(p, 16), within(5.0f, true));
  }
  // The longitude written past 180 and past 360 beside the usual one.
  expectextended(shuffled(lons({-179.75f, -179.25f, 179.25f, 179.75f, 180.25f, 359.75f, 360.25f,
                                0.25f, -0.25f},
                               {-0.25f, 0.25f, 0.75f}),
                          17),
                 wrapped());
  expectextended(lons({0.0f, 180.0f}, {-180.0f, 0.0f, 180.0f}), wrapped(180.0f));
  expectextended(lons({0.0f, 120.0f, 240.0f}, {-120.0f, 0.0f, 120.0f}), wrapped(120.0f));
}

TEST(QueensCaseSettings, SameAsTheExtendedScanOnRandomPoints) {
  std::mt19937 gen(18);
  const float spacings[] = {0.5f, 1.0f, 0.25f, 0.1f, 180.0f, 360.0f};
  for (int set = 0; set < 48; ++set) {
    settings s{spacings[set % 6], set % 2 == 1, {}};
    s.tolerant = set >= 24;
    std::uniform_int_distribution<int> cell(-8, 8);
    // Under a tolerance, offsets of up to twice T, some within it and
    // some not.
    std::uniform_int_distribution<int> jitter(s.tolerant ? -20 : 0, s.tolerant ? 20 : 0);
    const float step = s.spacing / 10000.0f;
    pointset p;
    const int n = 60 + static_cast<int>(gen() % 120);
    for (int k = 0; k < n; ++k) {
      // Cells of the spacing near the date line and near 0, sometimes 360
      // away, with repeats.
      const float base = (gen() % 2 == 0 ? 180.0f : 0.0f) + (gen() % 4 == 0 ? 360.0f : 0.0f);
      p.push_back({base + s.spacing * static_cast<float>(cell(gen)) +
                       step * static_cast<float>(jitter(gen)),
                   s.spacing * static_cast<float>(cell(gen) / 2) +
                       step * static_cast<float>(jitter(gen))});
    }
    SCOPED_TRACE(set);
    expectextended(p, s);
  }
}

// Positions at and around the ends of the tolerance, one float at a time,
// in magnitudes from subnormal to huge, the special values among them.
TEST(QueensCaseTolerance, SameAsTheExtendedScanAtTheEndsOfTheTolerance) {
  std::mt19937 gen(19);
  for (float d : {0.1f, 1.0f / 12.0f, 3.0f, 1e-40f, 1e-30f, 1e20f}) {
    const settings s = within(d, d == 3.0f);
    const float t = d / 1000.0f;
    for (float base : {0.0f, 1e-38f, 0.75f, 45.0f, -179.95f, 1e6f, 3e9f, 1e30f}) {
      pointset p{{base, base}};
      for (int k = 0; k < 60; ++k) {
        // The asked values a, and a + T and a - T and the floats next to them.
        const float a = base + d * static_cast<float>(static_cast<int>(gen() % 3) - 1);
        float v = a + t * static_cast<float>(static_cast<int>(gen() % 3) - 1);
        for (auto steps = gen() % 5; steps > 0; --steps) {
          v = std::nextafter(v, gen() % 2 == 0 ? inf : -inf);
        }
        const float other = base + d * static_cast<float>(static_cast<int>(gen() % 3) - 1);
        p.push_back(gen() % 2 == 0 ? point{v, other} : point{other, v});
      }
      p.push_back({inf, base});
      p.push_back({base, -inf});
      p.push_back({nan, base});
      p.push_back({-0.0f, base + d});
      SCOPED_TRACE(std::to_string(d) + " at " + std::to_string(base));
      expectextended(p, s);
    }
  }
}

// The number of members of every grid point of a complete nx x ny grid:
// 9 inside, 6 on an edge, 4 at a corner, by both searches.
void expectcomplete(const pointset &p, int nx, int ny, const settings &s) {
  const coordtable t(p);
  queensindex index;
  queensindexbuild(index, t.coord.data(), t.npts, t.maxpts, s);
  int wrong = 0;
  for (int ig = 1; ig <= t.npts; ++ig) {
    const int ix = (ig - 1) % nx, iy = (ig - 1) / nx;
    const int edges = (ix == 0 || ix == nx - 1) + (iy == 0 || iy == ny - 1);
    const int want = edges == 0 ? 9 : edges == 1 ? 6 : 4;
    const int plain = search(t, ig, 9, nullptr, &s).nn;
    const int indexed = search(t, ig, 9, &index, &s).nn;
    if ((plain != want || indexed != want) && ++wrong <= 3) {
      ADD_FAILURE() << "grid point " << ig << " at (" << p[static_cast<std::size_t>(ig - 1)][0]
                    << ", " << p[static_cast<std::size_t>(ig - 1)][1] << "): " << plain
                    << " members by the scan, " << indexed << " by the index, not " << want;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Grids of 0.1, 0.05, 0.2 and 1/12 degrees as coordinate files write them,
// with 2 to 6 decimals, where they have that many: complete within the
// tolerance, each neighbourhood also the extended scan's.
TEST(QueensCaseTolerance, CompleteGridsWrittenWithDecimals) {
  struct written {
    double step;
    const char *spacing; // as given on the command line
    int decimals;
  };
  std::vector<written> grids;
  for (const auto &[step, spacing] :
       {std::pair{0.1, "0.1"}, std::pair{0.05, "0.05"}, std::pair{0.2, "0.2"}}) {
    for (int decimals = 2; decimals <= 6; ++decimals) {
      grids.push_back({step, spacing, decimals});
    }
  }
  for (const char *spacing : {"0.0833333", "0.08333333"}) {
    for (int decimals : {5, 6}) {
      grids.push_back({1.0 / 12, spacing, decimals});
    }
  }
  const struct {
    double x0, y0;
  } origins[] = {{10.35, 45.15}, {-0.35, -0.25}, {-179.95, -89.95}, {100.05, 9.95}, {355.0, 60.0}};
  for (const auto &g : grids) {
    for (const auto &o : origins) {
      // The 1/12 degree cells are centred between the twelfths.
      const double x0 = g.step == 1.0 / 12 ? o.x0 + g.step / 2 : o.x0;
      const pointset p = decimalgrid(x0, o.y0, 14, 9, g.step, g.decimals);
      const settings s = within(std::stof(g.spacing));
      SCOPED_TRACE(std::string(g.spacing) + " with " + std::to_string(g.decimals) +
                   " decimals from (" + std::to_string(x0) + ", " + std::to_string(o.y0) + ")");
      expectcomplete(p, 14, 9, s);
      expectextended(p, s);
    }
  }
  // The same grid's coordinates summed in single precision from its corner.
  expectcomplete(grid(10.35f, 45.15f, 50, 30, 0.1f), 50, 30, within(0.1f));
}

// What the tolerance asks of the coordinates: to be within T = D / 1000 of
// the grid. A 1/12 degree grid with 3 decimals is off by up to 0.0005, far
// more than T = 0.0000833, and loses neighbours; exactly, a 0.1 grid does.
TEST(QueensCaseTolerance, CoordinatesOffTheGridByMoreThanTheTolerance) {
  const pointset twelfths = decimalgrid(10.0 + 1.0 / 24, 45.0, 14, 9, 1.0 / 12, 3);
  const pointset tenths = decimalgrid(10.35, 45.15, 14, 9, 0.1, 2);
  for (const auto &[p, s] : {std::pair{twelfths, within(0.0833333f)}, {tenths, spacing(0.1f)}}) {
    const coordtable t(p);
    int short_of_9 = 0;
    for (int ig = 1; ig <= t.npts; ++ig) {
      const int ix = (ig - 1) % 14, iy = (ig - 1) / 14;
      const bool inside = ix > 0 && ix < 13 && iy > 0 && iy < 8;
      short_of_9 += inside && search(t, ig, 9, nullptr, &s).nn < 9;
    }
    EXPECT_GT(short_of_9, 0);
    expectextended(p, s);
  }
}

// A 0.1 degree band round the globe in both longitude conventions, written
// with 2 decimals: under the wrap every grid point has 9 members, or 6 on the
// band's edges, the date line and the meridian included.
TEST(QueensCaseTolerance, WrapAtATenthOfADegree) {
  for (double west : {-179.95, 0.05}) {
    const pointset p = decimalgrid(west, 44.95, 3600, 3, 0.1, 2);
    const settings s = within(0.1f, true);
    const coordtable t(p);
    queensindex index;
    queensindexbuild(index, t.coord.data(), t.npts, t.maxpts, s);
    int wrong = 0;
    for (int ig = 1; ig <= t.npts; ++ig) {
      const int want = (ig - 1) / 3600 == 1 ? 9 : 6;
      const searchresult got = search(t, ig, 9, &index, &s);
      if (got.nn != want && ++wrong <= 3) {
        ADD_FAILURE() << "grid point " << ig << ": " << got.nn << " members";
      }
    }
    EXPECT_EQ(wrong, 0) << "from " << west;
    // Across the date line or the meridian, against the extended scan.
    for (int ig : {1, 2, 3599, 3600, 3601, 7200, 7201, 10800}) {
      SCOPED_TRACE(ig);
      expectlist(extendedscan(p, ig, s), 9, search(t, ig, 9, &index, &s));
      expectlist(extendedscan(p, ig, s), 9, search(t, ig, 9, nullptr, &s));
    }
  }
}

// Distinct positions by the thousand within T of one another: the indexed
// search stops looking once the list cannot hold them, and still says so.
TEST(QueensCaseTolerance, CrowdedPositionsStopTheLookUp) {
  pointset p{{0.0f, 0.0f}};
  for (int k = 0; k < 4000; ++k) {
    p.push_back({0.1f + 0x1p-24f * static_cast<float>(k % 1000), 0x1p-24f * static_cast<float>(k)});
  }
  const settings s = within(0.1f);
  const coordtable t(p);
  queensindex index;
  queensindexbuild(index, t.coord.data(), t.npts, t.maxpts, s);
  EXPECT_EQ(search(t, 1, 9, &index, &s).nn, 10);
  EXPECT_EQ(search(t, 1, 9, nullptr, &s).nn, 10);
  EXPECT_EQ(smoothing::queenscount(t.coord.data(), t.npts, 1, t.maxpts, s),
            static_cast<std::int64_t>(extendedscan(p, 1, s).size()));
}

// An index built for one rule answers a search under another through the
// plain scan.
TEST(QueensCaseTolerance, IndexOfAnotherRule) {
  const pointset p = {{0.2f, 5.0f}, {0.3f, 5.0f}};
  const coordtable t(p);
  queensindex exact;
  queensindexbuild(exact, t.coord.data(), t.npts, t.maxpts, spacing(0.1f));
  const settings s = within(0.1f);
  expectlist({1, 2}, 9, search(t, 2, 9, &exact, &s));
  queensindex near;
  queensindexbuild(near, t.coord.data(), t.npts, t.maxpts, s);
  const settings e = spacing(0.1f);
  expectlist({2}, 9, search(t, 2, 9, &near, &e));
}

// Many grid points at a few positions: the search ends at the list's
// capacity plus one, whatever the crowd.
TEST(QueensCaseIndexed, DenseGridStopsCountingPastTheList) {
  for (const settings &s : {settings{}, within(0.5f)}) {
    pointset p;
    for (int k = 0; k < 90000; ++k) {
      p.push_back({10.25f + 0.5f * static_cast<float>(k % 3),
                   45.25f + 0.5f * static_cast<float>(k % 9 / 3)});
    }
    const coordtable t(p);
    queensindex index;
    queensindexbuild(index, t.coord.data(), t.npts, t.maxpts, s);
    for (int ig = 1; ig <= 2000; ++ig) {
      ASSERT_EQ(search(t, ig, 9, &index, &s).nn, 10) << "ig = " << ig;
    }
    EXPECT_EQ(smoothing::queenscount(t.coord.data(), t.npts, 1, t.maxpts, s), 30001);
    EXPECT_EQ(smoothing::queenscount(t.coord.data(), t.npts, 5, t.maxpts, s), 80001);
  }
}

} // namespace
