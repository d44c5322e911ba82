// Pearson correlation and the least-squares line in single precision, over all or the kept months.
#include "smoothing/pearsn.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace smoothing {

namespace {

// The correlation and the line from the means and the sums of the
// deviations of en values.
void pearsnline(float en, float xbar, float ybar, float sxx, float syy, float sxy, float &r,
                float &a, float &b) {
  r = sxy / std::sqrt(sxx * syy);
  // The slope through the two standard deviations of divisor n - 1.
  const float em = en + (-1.0f);
  b = (std::sqrt(syy / em) / std::sqrt(sxx / em)) * r;
  a = ybar - b * xbar;
}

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

  pearsnline(en, xbar, ybar, sxx, syy, sxy, r, a, b);
}

// Four single-precision lanes, one per series.
using quad = float __attribute__((vector_size(4 * sizeof(float))));

// Months j to j + 3 of the four series p[0] to p[3], one vector per month:
// four runs of consecutive values, transposed.
void transposed(const float *const *p, int j, quad (&m)[4]) {
  quad v[4];
  for (int l = 0; l < 4; ++l) {
    std::memcpy(&v[l], p[l] + j, sizeof(quad));
  }
  const quad t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 1, 5);
  const quad t1 = __builtin_shufflevector(v[0], v[1], 2, 6, 3, 7);
  const quad t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 1, 5);
  const quad t3 = __builtin_shufflevector(v[2], v[3], 2, 6, 3, 7);
  m[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  m[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  m[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  m[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// step(j, x0, x1) for the months j = 0 to n - 1 in order, x0 holding month j
// of the series p[0] to p[3] and x1 that of p[4] to p[7].
template <class Step> void formonths(const float *const *p, int n, Step step) {
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    quad m0[4], m1[4];
    transposed(p, j, m0);
    transposed(p + 4, j, m1);
    for (int t = 0; t < 4; ++t) {
      step(j + t, m0[t], m1[t]);
    }
  }
  for (; j < n; ++j) {
    step(j, quad{p[0][j], p[1][j], p[2][j], p[3][j]}, quad{p[4][j], p[5][j], p[6][j], p[7][j]});
  }
}

} // namespace

void pearsn(const float *x, const float *y, int n, float &r, float &a, float &b) {
  pearsnpasses(
      n, [x](int i) { return x[i]; }, [y](int i) { return y[i]; }, r, a, b);
}

void pearsn_many(const float *const *x, int nx, const float *y, int n, float *r, float *a,
                 float *b) {
  // Eight series at a time, in the lanes of two vectors of four: every
  // lane's sum is its own chain of single-precision adds in ascending month
  // order, so the lanes give pearsn's bits while their chains overlap. The
  // centre's sums run beside them; they are the same for every block.
  constexpr int lanes = 8;
  const float en = static_cast<float>(n);
  for (int l0 = 0; l0 < nx; l0 += lanes) {
    // Lanes past the last series repeat it; their results are dropped.
    const float *p[lanes];
    for (int l = 0; l < lanes; ++l) {
      p[l] = x[std::min(l0 + l, nx - 1)];
    }

    // Means.
    quad sx0 = {}, sx1 = {};
    float sy = 0.0f;
    formonths(p, n, [&](int j, const quad &x0, const quad &x1) {
      sx0 = x0 + sx0;
      sx1 = x1 + sx1;
      sy = y[j] + sy;
    });
    const quad xbar0 = sx0 / en, xbar1 = sx1 / en;
    const float ybar = sy / en;

    // Sums of squares and products of the deviations.
    quad sxx0 = {}, sxx1 = {}, sxy0 = {}, sxy1 = {};
    float syy = 0.0f;
    formonths(p, n, [&](int j, const quad &x0, const quad &x1) {
      const float dy = y[j] - ybar;
      const quad dx0 = x0 - xbar0;
      const quad dx1 = x1 - xbar1;
      syy = dy * dy + syy;
      sxy0 = dy * dx0 + sxy0;
      sxy1 = dy * dx1 + sxy1;
      sxx0 = dx0 * dx0 + sxx0;
      sxx1 = dx1 * dx1 + sxx1;
    });

    for (int l = 0; l < lanes && l0 + l < nx; ++l) {
      const int h = l % 4;
      const float xbar = l < 4 ? xbar0[h] : xbar1[h];
      const float sxx = l < 4 ? sxx0[h] : sxx1[h];
      const float sxy = l < 4 ? sxy0[h] : sxy1[h];
      pearsnline(en, xbar, ybar, sxx, syy, sxy, r[l0 + l], a[l0 + l], b[l0 + l]);
    }
  }
}

namespace {

// Whether a value is not the missing-value code, told by its bits without
// a branch: for a value other than NaN, equal to the code means equal bits,
// the sign of a zero code aside.
class notmissing {
public:
  explicit notmissing(float missing)
      : mask(missing == 0.0f ? 0x7fffffffu : 0xffffffffu),
        code(std::bit_cast<std::uint32_t>(missing) & mask) {}
  bool operator()(float v) const { return (std::bit_cast<std::uint32_t>(v) & mask) != code; }

private:
  std::uint32_t mask;
  std::uint32_t code;
};

// The months of the n pairs (x(i), y(i)) at which neither value equals
// missing, ascending, into k (room for n), listed without a branch per
// month. Returns their number.
int keptmonths(const float *x, const float *y, int n, float missing, int *k) {
  const notmissing present(missing);
  int nkept = 0;
  for (int i = 0; i < n; ++i) {
    k[nkept] = i;
    const int xkept = present(x[i]);
    const int ykept = present(y[i]);
    nkept += xkept & ykept;
  }
  return nkept;
}

// Whether a pair holds a missing value among its n months: most do not,
// and then every month is kept.
bool holdsmissing(const float *x, const float *y, int n, float missing) {
  return n > 0 && !std::isnan(missing) &&
         (std::find(x, x + n, missing) != x + n || std::find(y, y + n, missing) != y + n);
}

} // namespace

void monthanomalies(const float *x, int n, float *out) {
  // A year at a time: each calendar month's sum is its own chain, in
  // ascending month order, and the twelve run side by side.
  const int years = std::max(n, 0) / calendarmonths;
  const int rest = std::max(n, 0) % calendarmonths;
  float sum[calendarmonths] = {};
  for (int y = 0; y < years; ++y) {
    const float *year = x + y * calendarmonths;
    for (int m = 0; m < calendarmonths; ++m) {
      sum[m] = year[m] + sum[m];
    }
  }
  for (int m = 0; m < rest; ++m) {
    sum[m] = x[years * calendarmonths + m] + sum[m];
  }
  float c[calendarmonths];
  for (int m = 0; m < calendarmonths; ++m) {
    c[m] = sum[m] / static_cast<float>(years + (m < rest ? 1 : 0));
  }
  for (int y = 0; y < years; ++y) {
    const float *year = x + y * calendarmonths;
    float *anomaly = out + y * calendarmonths;
    for (int m = 0; m < calendarmonths; ++m) {
      anomaly[m] = year[m] - c[m];
    }
  }
  for (int m = 0; m < rest; ++m) {
    out[years * calendarmonths + m] = x[years * calendarmonths + m] - c[m];
  }
}

void pearsn_anomalies(const float *x, const float *y, int n, float &r, float &a, float &b) {
  const auto count = static_cast<std::size_t>(std::max(n, 0));
  std::vector<float> anomalies(2 * count);
  float *xa = anomalies.data();
  float *ya = xa + count;
  monthanomalies(x, n, xa);
  monthanomalies(y, n, ya);
  pearsn(xa, ya, n, r, a, b);
}

void pearsn_anomalies_missing(const float *x, const float *y, int n, float missing, float &r,
                              float &a, float &b) {
  if (!holdsmissing(x, y, n, missing)) {
    pearsn_anomalies(x, y, n, r, a, b);
    return;
  }
  // One pass lists the kept months, ascending, and sums each calendar
  // month's kept values of both series: a month left out adds +0.0, which
  // leaves a sum begun at +0.0 as it is (such a sum is never -0.0).
  const auto months = static_cast<std::size_t>(n);
  std::vector<int> kept(months);
  std::vector<float> anomalies(2 * months);
  int *k = kept.data();
  const notmissing present(missing);
  float sx[calendarmonths] = {};
  float sy[calendarmonths] = {};
  int number[calendarmonths] = {};
  int nkept = 0;
  for (int i = 0, m = 0; i < n; ++i, m = m + 1 == calendarmonths ? 0 : m + 1) {
    const bool keep = present(x[i]) && present(y[i]);
    sx[m] = (keep ? x[i] : 0.0f) + sx[m];
    sy[m] = (keep ? y[i] : 0.0f) + sy[m];
    number[m] += keep;
    k[nkept] = i;
    nkept += keep;
  }
  float cx[calendarmonths], cy[calendarmonths];
  for (int m = 0; m < calendarmonths; ++m) {
    cx[m] = sx[m] / static_cast<float>(number[m]);
    cy[m] = sy[m] / static_cast<float>(number[m]);
  }
  float *xa = anomalies.data();
  float *ya = xa + nkept;
  for (int j = 0; j < nkept; ++j) {
    // Month i is of calendar month i mod 12, as the pass above counts them.
    const int m = k[j] % calendarmonths;
    xa[j] = x[k[j]] - cx[m];
    ya[j] = y[k[j]] - cy[m];
  }
  pearsn(xa, ya, nkept, r, a, b);
}

void pearsn_missing(const float *x, const float *y, int n, float missing, float &r, float &a,
                    float &b) {
  if (!holdsmissing(x, y, n, missing)) {
    pearsn(x, y, n, r, a, b);
    return;
  }
  std::vector<int> kept(static_cast<std::size_t>(n));
  int *k = kept.data();
  const int nkept = keptmonths(x, y, n, missing, k);
  pearsnpasses(
      nkept, [x, k](int j) { return x[k[j]]; }, [y, k](int j) { return y[k[j]]; }, r, a, b);
}

} // namespace smoothing
