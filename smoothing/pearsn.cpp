// Pearson correlation and the least-squares line in single precision, each sum in its order.
#include "smoothing/pearsn.h"

#include <cmath>
#include <cstddef>
#include <vector>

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

void pearsn_missing(const float *x, const float *y, int n, float missing, float &r, float &a,
                    float &b) {
  // The kept pairs, gathered so that the two passes are those of pearsn;
  // one buffer per thread, grown to the longest series seen.
  thread_local std::vector<float> keptx, kepty;
  const std::size_t len = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (keptx.size() < len) {
    keptx.resize(len);
    kepty.resize(len);
  }
  int nkept = 0;
  for (std::size_t i = 0; i < len; ++i) {
    keptx[static_cast<std::size_t>(nkept)] = x[i];
    kepty[static_cast<std::size_t>(nkept)] = y[i];
    nkept += (x[i] != missing && y[i] != missing) ? 1 : 0;
  }
  pearsn(keptx.data(), kepty.data(), nkept, r, a, b);
}

} // namespace smoothing
