// Pearson correlation and the least-squares line in single precision, over all or the kept months.
#include "smoothing/pearsn.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace smoothing {

namespace {

// The two passes over the n pairs (x(j), y(j)), j = 0 to n - 1, in order.
template <class X, class Y> void pearsnpasses(int n, X x, Y y, float &r, float &a, float &b) {
  // Means.
  float sx = 0.0f;
  float sy = 0.0f;
  for (int j = 0; j < n; ++j) {
    sx = x(j) + sx;
    sy = y(j) + sy;
  }
  const float en = static_cast<float>(n);
  const float xbar = sx / en;
  const float ybar = sy / en;

  // Sums of squares and products of the deviations.
  float sxx = 0.0f;
  float syy = 0.0f;
  float sxy = 0.0f;
  for (int j = 0; j < n; ++j) {
    const float dy = y(j) - ybar;
    const float dx = x(j) - xbar;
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

} // namespace

void pearsn(const float *x, const float *y, int n, float &r, float &a, float &b) {
  pearsnpasses(
      n, [x](int i) { return x[i]; }, [y](int i) { return y[i]; }, r, a, b);
}

void pearsn_missing(const float *x, const float *y, int n, float missing, float &r, float &a,
                    float &b) {
  // Most pairs hold no missing value at all: every month is kept.
  if (n <= 0 || std::isnan(missing) ||
      (std::find(x, x + n, missing) == x + n && std::find(y, y + n, missing) == y + n)) {
    pearsn(x, y, n, r, a, b);
    return;
  }

  // The kept months, ascending, listed without a branch per month: for a
  // value other than NaN, equal to the code means equal bits, the sign of a
  // zero code aside.
  thread_local std::vector<int> kept;
  if (kept.size() < static_cast<std::size_t>(n)) {
    kept.resize(static_cast<std::size_t>(n));
  }
  int *k = kept.data();
  const std::uint32_t mask = missing == 0.0f ? 0x7fffffffu : 0xffffffffu;
  const std::uint32_t code = std::bit_cast<std::uint32_t>(missing) & mask;
  int nkept = 0;
  for (int i = 0; i < n; ++i) {
    const int xkept = (std::bit_cast<std::uint32_t>(x[i]) & mask) != code;
    const int ykept = (std::bit_cast<std::uint32_t>(y[i]) & mask) != code;
    k[nkept] = i;
    nkept += xkept & ykept;
  }
  pearsnpasses(
      nkept, [x, k](int j) { return x[k[j]]; }, [y, k](int j) { return y[k[j]]; }, r, a, b);
}

} // namespace smoothing
