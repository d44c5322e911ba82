#include "multistat/multistat.h"

#include <cmath>

namespace multistat {

void mnsd(const float *x, int n, float &xmean, float &sd) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s = s + x[i];
  const float en = static_cast<float>(n);
  xmean = s / en;

  float q = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float dev = x[i] - xmean;
    q = q + dev * dev;
  }
  sd = std::sqrt(q / (en - 1.0f));
}

} // namespace multistat
