// The eight neighbour rows of the queen's case, shared by the plain and the
// indexed neighbour search so that the test stands in one place.
#pragma once

namespace smoothing {

// Number of neighbour positions around a centre.
constexpr int nrows = 8;

// The coordinates each row asks of a candidate (X, Y), in row order:
//   row  1   2   3   4   5   6   7   8
//   X    X0  X0  XP  XM  XP  XP  XM  XM
//   Y    YM  YP  Y0  Y0  YM  YP  YM  YP
struct queensrows {
  float x0, xp, xm; // the three values a candidate's X can match
  float x[nrows];
  float y[nrows];
};

// Forms the shifted values once for the centre (x0, y0). Each is the single
// precision sum; for |x0| >= 2^23 adding 0.5 can leave x0 unchanged, and
// then several rows ask for the same position.
inline queensrows queensshift(float x0, float y0) {
  const float xp = x0 + 0.5f;
  const float xm = x0 + (-0.5f);
  const float yp = y0 + 0.5f;
  const float ym = y0 + (-0.5f);
  return {x0, xp, xm, {x0, x0, xp, xm, xp, xp, xm, xm}, {ym, yp, y0, y0, ym, yp, ym, yp}};
}

// The start of every search for the centre (x0, y0): an empty list, every
// entry of nbr 0, and the rows shifted from the centre.
inline queensrows queensbegin(float x0, float y0, int &nn, int *nbr, int maxnbr) {
  nn = 0;
  for (int k = 0; k < maxnbr; ++k) {
    nbr[k] = 0;
  }
  return queensshift(x0, y0);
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
// singles (NaN equals nothing, +0.0 equals -0.0).
inline void queenstest(const queensrows &rows, float x, float y, int j, int &nn, int *nbr,
                       int maxnbr) {
  // Every row asks for X0, XP or XM: most grid points fail here at once.
  if (!(x == rows.x0 || x == rows.xp || x == rows.xm)) {
    return;
  }
  for (int row = 0; row < nrows; ++row) {
    if (x == rows.x[row] && y == rows.y[row]) {
      queensappend(j, nn, nbr, maxnbr);
    }
  }
}

} // namespace smoothing
