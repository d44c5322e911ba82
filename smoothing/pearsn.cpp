#include "smoothing/pearsn.h"

#include <cmath>

namespace smoothing {

void pearsn(const float *x, const float *y, int n, float &r, float &a, float &b) {
  // Means.
  float sx = 0.0f;
  float sy = 0.0f;
  for (int i = 0; i < n; ++i) {
    sx = x[i] + sx;
    sy = y[i] + sy;
  }
  const float en = static_cast<float>(n);
  const float xbar = sx / en;
  const float ybar = sy / en;

  // Sums of squares and products of the deviations.
  float sxx = 0.0f;
  float syy = 0.0f;
  float sxy = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float dy = y[i] - ybar;
    const float dx = x[i] - xbar;
    syy = dy * dy + syy;
    sxy = dy * dx + sxy;
    sxx = dx * dx + sxx;
  }

  r = sxy / std::sqrt(sxx * syy);
  // The slope through the two standard deviations of divisor n - 1.
  const float em = en + (-1.0f);
  b = (std::sqrt(syy / em) / std::sqrt(sxx / em)) * r;
  a = ybar - b * xbar;
}

} // namespace smoothing
