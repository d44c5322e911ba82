// Pearson correlation and the least-squares line in single precision, each sum in its order.
#include "smoothing/pearsn.h"

#include <algorithm>
#include <cmath>

namespace smoothing {

namespace {

// The two passes over the months i at which kept(x(i), y(i)) holds, N the
// number of them; pearsn keeps every month.
template <class Kept>
void pearsnpasses(const float *x, const float *y, int n, Kept kept, float &r, float &a, float &b) {
  // Means.
  float sx = 0.0f;
  float sy = 0.0f;
  int nkept = 0;
  for (int i = 0; i < n; ++i) {
    if (kept(x[i], y[i])) {
      sx = x[i] + sx;
      sy = y[i] + sy;
      ++nkept;
    }
  }
  const float en = static_cast<float>(nkept);
  const float xbar = sx / en;
  const float ybar = sy / en;

  // Sums of squares and products of the deviations.
  float sxx = 0.0f;
  float syy = 0.0f;
  float sxy = 0.0f;
  for (int i = 0; i < n; ++i) {
    if (kept(x[i], y[i])) {
      const float dy = y[i] - ybar;
      const float dx = x[i] - xbar;
      syy = dy * dy + syy;
      sxy = dy * dx + sxy;
      sxx = dx * dx + sxx;
    }
  }

  r = sxy / std::sqrt(sxx * syy);
  // The slope through the two standard deviations of divisor N - 1.
  const float em = en + (-1.0f);
  b = (std::sqrt(syy / em) / std::sqrt(sxx / em)) * r;
  a = ybar - b * xbar;
}

} // namespace

void pearsn(const float *x, const float *y, int n, float &r, float &a, float &b) {
  pearsnpasses(x, y, n, [](float, float) { return true; }, r, a, b);
}

void pearsn_missing(const float *x, const float *y, int n, float missing, float &r, float &a,
                    float &b) {
  // Most pairs hold no missing value at all: every month is kept, and the
  // passes need not ask each one.
  if (n > 0 && std::find(x, x + n, missing) == x + n && std::find(y, y + n, missing) == y + n) {
    pearsn(x, y, n, r, a, b);
    return;
  }
  pearsnpasses(
      x, y, n, [missing](float xi, float yi) { return xi != missing && yi != missing; }, r, a, b);
}

} // namespace smoothing
