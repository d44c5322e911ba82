// The eight neighbour rows of the queen's case, shared by the plain and the
// indexed neighbour search so that the test stands in one place.
#pragma once

#include <cmath>
#include <limits>

#include "smoothing/settings.h"

namespace smoothing {

// Number of neighbour positions around a centre.
constexpr int nrows = 8;

// The coordinates each row asks of a candidate (X, Y), in row order:
//   row  1   2   3   4   5   6   7   8
//   X    X0  X0  XP  XM  XP  XP  XM  XM
//   Y    YM  YP  Y0  Y0  YM  YP  YM  YP
// On a cyclic grid a row that asks for XP also takes XP' = XP - 360, and one
// that asks for XM also XM' = XM + 360: the same longitudes across the date
// line. Where a row has no such second X it holds NaN, which matches nothing.
struct queensrows {
  float x0, xp, xm, xpw, xmw; // the values a candidate's X can match
  float x[nrows];
  float xw[nrows];
  float y[nrows];
  // A coordinate v matches an asked value a when v = a, or, with `near`,
  // when |v - a| <= t in single precision: NaN and infinities match nothing
  // then, and each coordinate is compared on its own.
  bool near;
  float t;
};

// Forms the shifted values once for the centre (x0, y0), each a single
// precision sum. For |x0| large against the spacing the shift can leave x0
// unchanged, and then several rows ask for the same position.
inline queensrows queensshift(float x0, float y0, const settings &s) {
  constexpr float none = std::numeric_limits<float>::quiet_NaN();
  const float d = s.spacing;
  const float xp = x0 + d;
  const float xm = x0 + (-d);
  const float yp = y0 + d;
  const float ym = y0 + (-d);
  const float xpw = s.wrap ? xp + (-360.0f) : none;
  const float xmw = s.wrap ? xm + 360.0f : none;
  return {x0,
          xp,
          xm,
          xpw,
          xmw,
          {x0, x0, xp, xm, xp, xp, xm, xm},
          {none, none, xpw, xmw, xpw, xpw, xmw, xmw},
          {ym, yp, y0, y0, ym, yp, ym, yp},
          s.tolerant,
          tolerance(s)};
}

// The start of every search for the centre (x0, y0): an empty list, every
// entry of nbr 0, and the rows shifted from the centre.
inline queensrows queensbegin(float x0, float y0, const settings &s, int &nn, int *nbr,
                              int maxnbr) {
  nn = 0;
  for (int k = 0; k < maxnbr; ++k) {
    nbr[k] = 0;
  }
  return queensshift(x0, y0, s);
}

// Adds j to the list. Counting stops at maxnbr + 1, which says that the list
// is too short; only the first maxnbr are stored, so the list is never
// written past.
inline void queensappend(int j, int &nn, int *nbr, int maxnbr) {
  if (nn > maxnbr) {
    return;
  }
  ++nn;
  if (nn <= maxnbr) {
    nbr[nn - 1] = j;
  }
}

namespace detail {

template <bool near> inline bool matches(float v, float a, float t) {
  if constexpr (near) {
    return std::fabs(v - a) <= t;
  } else {
    return v == a;
  }
}

template <bool near> inline int rowsmatched(const queensrows &rows, float x, float y) {
  const float t = rows.t;
  // Every row asks for one of these: most grid points fail here at once.
  if (!(matches<near>(x, rows.x0, t) || matches<near>(x, rows.xp, t) ||
        matches<near>(x, rows.xm, t) || matches<near>(x, rows.xpw, t) ||
        matches<near>(x, rows.xmw, t))) {
    return 0;
  }
  int count = 0;
  for (int row = 0; row < nrows; ++row) {
    if ((matches<near>(x, rows.x[row], t) || matches<near>(x, rows.xw[row], t)) &&
        matches<near>(y, rows.y[row], t)) {
      ++count;
    }
  }
  return count;
}

} // namespace detail

// Whether the coordinate v matches the asked value a under the rows' rule.
inline bool queensmatch(const queensrows &rows, float v, float a) {
  return rows.near ? detail::matches<true>(v, a, rows.t) : detail::matches<false>(v, a, rows.t);
}

// The number of rows whose position the candidate (X, Y) matches, 0 to 8;
// a row whose X matches both of its values counts once. Exact matching is
// IEEE equality: NaN equals nothing, +0.0 equals -0.0.
inline int queensmatches(const queensrows &rows, float x, float y) {
  return rows.near ? detail::rowsmatched<true>(rows, x, y) : detail::rowsmatched<false>(rows, x, y);
}

// Appends j once for every row whose position (X, Y) matches.
inline void queenstest(const queensrows &rows, float x, float y, int j, int &nn, int *nbr,
                       int maxnbr) {
  for (int m = queensmatches(rows, x, y); m > 0; --m) {
    queensappend(j, nn, nbr, maxnbr);
  }
}

} // namespace smoothing
