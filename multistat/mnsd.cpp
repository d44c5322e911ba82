// Mean and sample standard deviation of one series, in two passes.
#include <cmath>

#include "multistat/multistat.h"
#include "multistat/view.h"

namespace multistat {

void mnsd(const float *xp, int n, float &xmean, float &sd) {
  const vecview x{xp};

  float s = 0.0f;
  for (int i = 1; i <= n; ++i) s = s + x(i);
  const float fn = static_cast<float>(n);
  xmean = s / fn;

  // Squared deviations from the stored mean, divisor n - 1.
  float q = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float dev = x(i) - xmean;
    q = q + dev * dev;
  }
  sd = std::sqrt(q / (fn - 1.0f));
}

} // namespace multistat
