// Sign normalisation of the columns of a matrix.
#include "multistat/multistat.h"
#include "multistat/view.h"

namespace multistat {

void gmas(float *ap, int m, int n, int lda) {
  const matview a{ap, lda};
  for (int j = 1; j <= n; ++j) {
    // Squares of the non-negative elements (-0.0 among them) against those
    // of the negative ones; a NaN counts as negative.
    float pos = 0.0f;
    float neg = 0.0f;
    for (int i = 1; i <= m; ++i) {
      const float q = a(i, j) * a(i, j);
      if (a(i, j) >= 0.0f) {
        pos = pos + q;
      } else {
        neg = neg + q;
      }
    }
    // Negation flips the sign bit, zeros included.
    if (neg > pos) {
      for (int i = 1; i <= m; ++i) a(i, j) = -a(i, j);
    }
  }
}

} // namespace multistat
