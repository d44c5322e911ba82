// The indexed queen's case search: the rows' positions looked up, merged in grid point order.
#include "smoothing/queenscase_indexed.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "smoothing/queenscase.h"
#include "smoothing/queensrows.h"
#include "smoothing/view.h"

namespace smoothing {

namespace {

// The index entries at one position, consumed from the front.
struct run {
  const queensentry *lo;
  const queensentry *hi;
};

bool before(const queensentry &p, const queensentry &q) {
  return p.band != q.band ? p.band < q.band : p.key < q.key;
}

// The float of ordered bits o, as orderedbits orders them but with -0.0
// just below +0.0: o and o + 1 are neighbouring floats.
float fromordered(std::uint32_t o) {
  return std::bit_cast<float>((o & 0x80000000u) != 0 ? o & 0x7fffffffu : ~o);
}
std::uint32_t toordered(float v) {
  const auto u = std::bit_cast<std::uint32_t>(v);
  return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
}

// The last float v from a towards +infinity (up) or -infinity that matches
// a under tolerance t, |v - a| <= t in single precision. Since v - a rounds
// monotonically in v, the matches form one run of floats around a.
float windowend(float a, float t, bool up) {
  auto in = [a, t](float v) { return std::fabs(v - a) <= t; };
  // The neighbouring float towards the end (step 1) or towards a (-1).
  auto next = [up](float v, int step) {
    const std::uint32_t o = toordered(v);
    return fromordered((up ? step > 0 : step < 0) ? o + 1 : o - 1);
  };
  // The guess a + t or a - t is as a rule an ulp or two from the end.
  float v = up ? a + t : a - t;
  for (int step = 0; step < 4 && std::isfinite(v); ++step) {
    if (!in(v)) {
      v = next(v, -1);
    } else if (const float further = next(v, 1); in(further)) {
      v = further;
    } else {
      return v;
    }
  }
  // Where floats are dense at the end (near 0 against a large a), halve the
  // run between a, which matches, and the infinity, which does not.
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::uint32_t inside = toordered(a);
  std::uint32_t outside = toordered(up ? inf : -inf);
  while ((up ? outside - inside : inside - outside) > 1) {
    const std::uint32_t mid = up ? inside + (outside - inside) / 2 : outside + (inside - outside) / 2;
    (in(fromordered(mid)) ? inside : outside) = mid;
  }
  return fromordered(inside);
}

// The values v that match a under tolerance t: the floats from lo to hi.
// False when none does (a NaN or infinite).
bool window(float a, float t, float &lo, float &hi) {
  if (!std::isfinite(a)) {
    return false;
  }
  lo = windowend(a, t, false);
  hi = windowend(a, t, true);
  return true;
}

// The runs of the positions whose first coordinate is within t of ax and
// second within t of ay, added to `runs` unless there already. Stops once
// `runs` holds `enough` runs with another grid point than the centre ig.
void gathernear(const queensindex &index, float ax, float ay, int ig, std::size_t enough,
                std::vector<run> &runs, std::size_t &others) {
  float xlo, xhi, ylo, yhi;
  if (others >= enough || !window(ax, index.t, xlo, xhi) || !window(ay, index.t, ylo, yhi) ||
      xhi < index.xlo || xlo > index.xhi) {
    return;
  }
  const std::uint64_t kxlo = orderedbits(xlo);
  const std::uint64_t kxhi = orderedbits(xhi);
  const std::uint64_t kylo = orderedbits(ylo);
  const std::uint64_t kyhi = orderedbits(yhi);
  const queensentry *first = index.entries.data();
  const queensentry *last = first + index.entries.size();
  const std::int64_t bandhi = bandof(yhi, index.t);
  // The bands from ylo's to yhi's that hold grid points (a few: the run is
  // at most a little wider than a band, but where the bands of single
  // values begin their numbers jump).
  for (std::int64_t band = bandof(ylo, index.t); band <= bandhi && others < enough;) {
    const queensentry *p = std::lower_bound(first, last, queensentry{band, kxlo << 32, 0}, before);
    if (p == last || p->band > bandhi) {
      break;
    }
    if (p->band != band) {
      band = p->band;
      continue;
    }
    // Within a band, the distinct first coordinates of the window in turn,
    // and at each of them the positions whose second one is in it.
    while (p != last && p->band == band && others < enough) {
      const std::uint64_t kx = p->key >> 32;
      const std::uint64_t ky = p->key & 0xffffffffu;
      if (kx > kxhi) {
        break;
      }
      if (ky < kylo) {
        p = std::lower_bound(p, last, queensentry{band, (kx << 32) | kylo, 0}, before);
        continue;
      }
      if (ky > kyhi) {
        p = std::lower_bound(p, last, queensentry{band, (kx + 1) << 32, 0}, before);
        continue;
      }
      const queensentry *q = std::upper_bound(p, last, *p, before);
      const bool known = std::any_of(runs.begin(), runs.end(),
                                     [p](const run &r) { return r.lo->key == p->key; });
      if (!known) {
        runs.push_back({p, q});
        if (q - p > 1 || p->j != ig) {
          ++others;
        }
      }
      p = q;
    }
    if (band == bandhi) {
      break;
    }
    ++band;
  }
}

} // namespace

void queenscase_indexed(const queensindex &index, const float *coord, int npts, int ig, int &nn,
                        int *nbr, int maxpts, int maxnbr, const settings &s) {
  if (index.tolerant != s.tolerant || index.t != tolerance(s)) {
    queenscase(coord, npts, ig, nn, nbr, maxpts, maxnbr, s);
    return;
  }
  const table c{coord, maxpts};
  const queensrows rows = queensbegin(c(ig, 1), c(ig, 2), s, nn, nbr, maxnbr);
  const queensentry *first = index.entries.data();
  const queensentry *last = first + index.entries.size();

  // The runs of grid points at the positions the rows ask for, across the
  // date line too. Exactly, those are at most two per row, and several rows
  // name one position when the spacing does not shift the centre; a NaN
  // position matches nothing, and neither does one whose X no grid point
  // has (most of those across the date line). Within a tolerance, each
  // position asked for may have several near it; each of them, but the
  // centre alone, adds a member, so past maxnbr + 1 of them the list cannot
  // hold the neighbourhood and no more are needed.
  thread_local std::vector<run> runs;
  runs.clear();
  if (rows.near) {
    const std::size_t enough = static_cast<std::size_t>(std::max(maxnbr, 0)) + 1;
    std::size_t others = 0;
    for (int row = 0; row < nrows; ++row) {
      gathernear(index, rows.x[row], rows.y[row], ig, enough, runs, others);
      gathernear(index, rows.xw[row], rows.y[row], ig, enough, runs, others);
    }
  } else {
    auto ask = [&](float x, float y) {
      if (std::isnan(x) || std::isnan(y) || x < index.xlo || x > index.xhi) {
        return;
      }
      const queensentry at{0, queenskey(x, y), 0};
      const auto [lo, hi] = std::equal_range(first, last, at, before);
      const bool known = std::any_of(runs.begin(), runs.end(),
                                     [&](const run &r) { return r.lo->key == at.key; });
      if (lo != hi && !known) {
        runs.push_back({lo, hi});
      }
    };
    for (int row = 0; row < nrows; ++row) {
      ask(rows.x[row], rows.y[row]);
      ask(rows.xw[row], rows.y[row]);
    }
  }

  // Distinct positions hold disjoint sets of grid points, each ascending:
  // merge them in ascending grid index, the centre at its own place, until
  // the count passes the list.
  bool centre = 1 <= ig && ig <= npts;
  while (nn <= maxnbr) {
    run *best = nullptr;
    int jmin = INT_MAX;
    for (run &r : runs) {
      if (r.lo != r.hi && r.lo->j < jmin) {
        jmin = r.lo->j;
        best = &r;
      }
    }
    if (centre && ig <= jmin) {
      // The centre's own coordinates are never tested, even where a row asks
      // for its position.
      queensappend(ig, nn, nbr, maxnbr);
      centre = false;
      if (best != nullptr && jmin == ig) {
        ++best->lo;
      }
      continue;
    }
    if (best == nullptr) {
      break;
    }
    ++best->lo;
    queenstest(rows, c(jmin, 1), c(jmin, 2), jmin, nn, nbr, maxnbr);
  }
}

} // namespace smoothing
