// The eight neighbour rows of the queen's case, shared by the plain and the
// indexed neighbour search so that the test stands in one place.
#pragma once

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
// line. Where a row has no such second X it holds NaN, which equals nothing.
struct queensrows {
  float x0, xp, xm, xpw, xmw; // the values a candidate's X can match
  float x[nrows];
  float xw[nrows];
  float y[nrows];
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
          {ym, yp, y0, y0, ym, yp, ym, yp}};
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

// Adds j to the list. nn counts every entry; only the first maxnbr are
// stored, so the list is never written past.
inline void queensappend(int j, int &nn, int *nbr, int maxnbr) {
  ++nn;
  if (nn <= maxnbr) {
    nbr[nn - 1] = j;
  }
}

// Appends j once for every row whose position (X, Y) equals, as IEEE
// singles (NaN equals nothing, +0.0 equals -0.0); a row whose X matches
// both of its values still appends j once.
inline void queenstest(const queensrows &rows, float x, float y, int j, int &nn, int *nbr,
                       int maxnbr) {
  // Every row asks for one of these: most grid points fail here at once.
  if (!(x == rows.x0 || x == rows.xp || x == rows.xm || x == rows.xpw || x == rows.xmw)) {
    return;
  }
  for (int row = 0; row < nrows; ++row) {
    if ((x == rows.x[row] || x == rows.xw[row]) && y == rows.y[row]) {
      queensappend(j, nn, nbr, maxnbr);
    }
  }
}

} // namespace smoothing
