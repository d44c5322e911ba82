// The tolerance search's look-ups: the floats that match each asked value, and the bands and runs
// that hold them.
#include "smoothing/queensnear.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace smoothing {

namespace {

bool before(const queensentry &p, const queensentry &q) { return p.key < q.key; }

// The first entry at or after p that is not before `key`, for p not past
// it: the search gallops from p, since what is sought lies near as a rule,
// then halves.
const queensentry *gallop(const queensentry *p, const queensentry *last, std::uint64_t key) {
  const queensentry at{key, 0};
  std::ptrdiff_t step = 1;
  const queensentry *lo = p;
  while (last - lo > step && before(lo[step], at)) {
    lo += step;
    step *= 2;
  }
  return std::lower_bound(lo, lo + std::min(step + 1, last - lo), at, before);
}

// The end of the run of entries at p's position, within its band.
const queensentry *runend(const queensentry *p, const queensentry *last) {
  return p->key == UINT64_MAX ? last : gallop(p, last, p->key + 1);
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
    const std::uint32_t mid =
        up ? inside + (outside - inside) / 2 : outside + (inside - outside) / 2;
    (in(fromordered(mid)) ? inside : outside) = mid;
  }
  return fromordered(inside);
}

// The values that match an asked value a under tolerance t: the floats from
// lo to hi, none when a is NaN or infinite; for a second coordinate also
// the bands they fall in.
struct span {
  bool any = false;
  float lo = 0.0f;
  float hi = 0.0f;
  std::int64_t bandlo = 0;
  std::int64_t bandhi = -1;
};

span spanof(float a, float t, bool second) {
  span s;
  if (!std::isfinite(a)) {
    return s;
  }
  s.any = true;
  s.lo = windowend(a, t, false);
  s.hi = windowend(a, t, true);
  if (second) {
    s.bandlo = bandof(s.lo, t);
    s.bandhi = bandof(s.hi, t);
  }
  return s;
}

// The positions near those the rows of one centre ask for, gathered as the
// runs of the index entries there. The rows ask for at most three second
// coordinates, each with up to six first ones: a row of the grid. Each is
// matched by a span of values, and the first coordinates of a row in
// ascending order, so that one search finds the row and gallops along it.
class nearby {
public:
  nearby(const queensindex &idx, int centre, std::size_t most, queensrun *found)
      : index(idx), ig(centre), enough(most), runs(found) {}

  std::size_t gathered() const { return count; }

  void ask(float x, float y) {
    const auto ybits = std::bit_cast<std::uint32_t>(y);
    int r = 0;
    while (r < nrowsasked && rows[r].ybits != ybits) ++r;
    if (r == nrowsasked) {
      asked &row = rows[nrowsasked++];
      row.ybits = ybits;
      row.ys = spanof(y, index.t, true);
      row.nx = 0;
    }
    asked &row = rows[r];
    const auto xbits = std::bit_cast<std::uint32_t>(x);
    if (std::find(row.xbits, row.xbits + row.nx, xbits) != row.xbits + row.nx) return;
    row.xbits[row.nx] = xbits;
    row.xs[row.nx++] = firstspan(x, xbits);
  }

  // Gathers the runs; stops once `enough` of them hold another grid point
  // than the centre.
  void gather() {
    for (int r = 0; r < nrowsasked; ++r) {
      asked &row = rows[r];
      span *end = std::remove_if(row.xs, row.xs + row.nx, [this](const span &xs) {
        return !xs.any || xs.hi < index.xlo || xs.lo > index.xhi;
      });
      std::sort(row.xs, end, [](const span &p, const span &q) { return p.lo < q.lo; });
      if (row.xs != end && row.ys.any) gatherrow(row.ys, row.xs, end);
    }
  }

private:
  // The rows ask for YM, Y0 and YP; with YM X0, XP, XP', XM and XM', and
  // NaN where a row has no second X.
  static constexpr int mostrows = 3;
  static constexpr int mostx = 6;

  // The span of a first coordinate, worked out once for all the rows.
  span firstspan(float x, std::uint32_t xbits) {
    const std::uint32_t *known = std::find(xasked, xasked + nxasked, xbits);
    if (known != xasked + nxasked) return xspans[known - xasked];
    xasked[nxasked] = xbits;
    xspans[nxasked] = spanof(x, index.t, false);
    return xspans[nxasked++];
  }
  int nxasked = 0;
  std::uint32_t xasked[mostx] = {};
  span xspans[mostx];
  struct asked {
    std::uint32_t ybits;
    span ys;
    int nx;
    std::uint32_t xbits[mostx];
    span xs[mostx];
  };

  // The bands of the second coordinates in ys that hold grid points (a few:
  // the span is at most a little wider than a band), and in each the
  // positions in the spans of first coordinates from xs to end, ascending.
  void gatherrow(const span &ys, const span *xs, const span *end) {
    const queensband *bands = index.bands.data();
    const queensband *lastband = bands + index.bands.size() - 1; // the end of the last one
    const queensband *band =
        std::lower_bound(bands, lastband, ys.bandlo,
                         [](const queensband &b, std::int64_t v) { return b.band < v; });
    const queensentry *entries = index.near.data();
    for (; band != lastband && band->band <= ys.bandhi && others < enough; ++band) {
      const queensentry *p = entries + band->first;
      const queensentry *last = entries + band[1].first;
      for (const span *x = xs; x != end && others < enough; ++x) {
        p = gallop(p, last, std::uint64_t{orderedbits(x->lo)} << 32);
        gatherspan(p, last, *x, ys);
      }
    }
  }

  // The positions from p on, up to the band's end `last`, whose first
  // coordinate lies in xs and second in ys: the distinct first coordinates
  // in turn, and at each the positions whose second one is in ys.
  void gatherspan(const queensentry *p, const queensentry *last, const span &xs, const span &ys) {
    const std::uint64_t kxhi = orderedbits(xs.hi);
    const std::uint64_t kylo = orderedbits(ys.lo);
    const std::uint64_t kyhi = orderedbits(ys.hi);
    while (p != last && others < enough) {
      const std::uint64_t kx = p->key >> 32;
      const std::uint64_t ky = p->key & 0xffffffffu;
      if (kx > kxhi) return;
      if (ky < kylo) {
        p = gallop(p, last, (kx << 32) | kylo);
        continue;
      }
      if (ky > kyhi) {
        if (kx == 0xffffffffu) return;
        p = gallop(p, last, (kx + 1) << 32);
        continue;
      }
      const queensentry *q = runend(p, last);
      const bool known =
          std::any_of(runs, runs + count, [p](const queensrun &r) { return r.lo->key == p->key; });
      if (!known) {
        runs[count++] = {p, q};
        others += q - p > 1 || p->j != ig;
      }
      p = q;
    }
  }

  const queensindex &index;
  int ig;
  std::size_t enough;
  queensrun *runs;
  std::size_t count = 0;
  std::size_t others = 0;
  int nrowsasked = 0;
  asked rows[mostrows];
};

} // namespace

std::size_t gathernear(const queensindex &index, const queensrows &rows, int ig, std::size_t enough,
                       queensrun *runs) {
  nearby near(index, ig, enough, runs);
  for (int row = 0; row < nrows; ++row) {
    near.ask(rows.x[row], rows.y[row]);
    near.ask(rows.xw[row], rows.y[row]);
  }
  near.gather();
  return near.gathered();
}

} // namespace smoothing
