// Means, standard deviations and correlations of the columns of a data
// matrix in one pass, with optional centring or standardisation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "multistat/multistat.h"
#include "multistat/view.h"

namespace multistat {

void cross(float *xp, int n, int m, float *xbarp, float *sdp, float *corrp, int istd, int ldx,
           int ldc) {
  const matview x{xp, ldx};
  const vecview xbar{xbarp};
  const vecview sd{sdp};
  const matview corr{corrp, ldc};

  for (int j = 1; j <= m; ++j) xbar(j) = 0.0f;
  for (int j = 1; j <= m; ++j) {
    for (int k = 1; k <= m; ++k) corr(k, j) = 0.0f;
  }
  float q = 0.0f;
  const float fn = static_cast<float>(n);

  // Corrected sums of products, updated as each observation arrives:
  // observation i adds (i x(i,k) - T(k)) (i x(i,j) - T(j)) / (i (i - 1)),
  // with T the column sums up to and including i.
  std::vector<float> tv(static_cast<std::size_t>(std::max(m, 0)));
  const vecview t{tv.data()};
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) xbar(j) = xbar(j) + x(i, j);
    q = q + 1.0f;
    if (i >= 2) {
      const float w = q * q - q;
      for (int k = 1; k <= m; ++k) t(k) = x(i, k) * q - xbar(k);
      for (int j = 1; j <= m; ++j) {
        for (int k = 1; k <= m; ++k) corr(k, j) = (t(j) * t(k)) / w + corr(k, j);
      }
    }
  }

  // Means and standard deviations, divisor n.
  for (int j = 1; j <= m; ++j) {
    xbar(j) = xbar(j) / fn;
    sd(j) = std::sqrt(corr(j, j) / fn);
  }

  // Correlations.
  for (int j = 1; j <= m; ++j) {
    for (int k = 1; k <= m; ++k) corr(k, j) = (corr(k, j) / fn) / (sd(j) * sd(k));
  }

  // Centre, or with istd = 2 standardise, the data.
  if (istd != 0) {
    float s = 1.0f;
    for (int j = 1; j <= m; ++j) {
      if (istd == 2) s = sd(j);
      for (int i = 1; i <= n; ++i) x(i, j) = (x(i, j) - xbar(j)) / s;
    }
  }
}

} // namespace multistat
