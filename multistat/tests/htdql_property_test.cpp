// Properties of the eigen decomposition on random symmetric matrices Q D Q'
// with known spectra: residuals, orthonormality, order and eigenvalues.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "multistat/multistat.h"

namespace {

using dmat = std::vector<double>; // n x n by columns

// A random orthogonal matrix: the product of n Householder reflections.
dmat random_orthogonal(int n, std::mt19937 &rng) {
  const auto un = static_cast<std::size_t>(n);
  std::normal_distribution<double> normal;
  dmat q(un * un, 0.0);
  for (std::size_t i = 0; i < un; ++i) q[i + i * un] = 1.0;
  std::vector<double> v(un);
  for (int r = 0; r < n; ++r) {
    double vv = 0.0;
    for (double &x : v) {
      // Independent normal components give v a direction that favours no axis; its length cancels
      // through the division by vv.
      x = normal(rng);
      vv += x * x;
    }
    // q <- q (I - 2 v v' / v'v)
    for (std::size_t i = 0; i < un; ++i) {
      // The product of row i with v must be complete before the row changes. Other rows are not
      // involved, so q can be updated in place.
      double qv = 0.0;
      for (std::size_t k = 0; k < un; ++k) qv += q[i + k * un] * v[k];
      for (std::size_t k = 0; k < un; ++k) q[i + k * un] -= 2.0 * qv * v[k] / vv;
    }
  }
  return q;
}

// The numeric value of an enumerator enters the seed of its test, so reordering them changes the
// random matrices.
enum class spectrum { distinct, repeated, clustered, halfzero, scaled };

const char *name(spectrum s) {
  switch (s) {
  case spectrum::distinct:
    return "distinct";
  case spectrum::repeated:
    return "repeated";
  case spectrum::clustered:
    return "clustered";
  case spectrum::halfzero:
    return "halfzero";
  case spectrum::scaled:
    return "scaled";
  }
  return "";
}

// Eigenvalues, exactly representable as floats, largest first.
std::vector<float> eigenvalues(spectrum s, int n, std::mt19937 &rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> lam(static_cast<std::size_t>(n));
  for (std::size_t k = 0; k < lam.size(); ++k) {
    switch (s) {
    case spectrum::distinct:
      lam[k] = u(rng);
      break;
    case spectrum::repeated:
      lam[k] = std::array{-2.0f, 0.5f, 3.0f}[k % 3];
      break;
    case spectrum::clustered:
      // All but one eigenvalue coincide, which leaves their eigenvectors free within a subspace of
      // dimension n - 1.
      lam[k] = k == 0 ? 4.0f : 1.0f;
      break;
    case spectrum::halfzero:
      lam[k] = k % 2 == 0 ? 0.0f : u(rng);
      break;
    case spectrum::scaled:
      // The exponent runs from -10 to 10 and starts again at k = 21; k = 25 gives 4 - 10 = -6.
      lam[k] = std::ldexp(u(rng), static_cast<int>(k % 21) - 10);
      break;
    }
  }
  // htdql returns its eigenvalues in this order, so lam[k] can be compared with d[k] directly.
  std::sort(lam.begin(), lam.end(), std::greater<>());
  return lam;
}

class HtdqlProperty : public testing::TestWithParam<std::tuple<int, spectrum>> {};

TEST_P(HtdqlProperty, EigenpairsOfQDQt) {
  const auto [n, kind] = GetParam();
  const auto un = static_cast<std::size_t>(n);
  // kind is at most 4, below the factor 7, so no two combinations share a seed: order 3 with
  // clustered gives 21 + 2 = 23. Both calls below draw from this generator, so their order matters
  // too.
  std::mt19937 rng(static_cast<unsigned>(n * 7 + static_cast<int>(kind)));
  const std::vector<float> lam = eigenvalues(kind, n, rng);
  const dmat q = random_orthogonal(n, rng);

  // a = q diag(lam) q', rounded to float; both triangles kept for checking.
  std::vector<float> a(un * un);
  for (std::size_t j = 0; j < un; ++j) {
    for (std::size_t i = 0; i < un; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < un; ++k)
        s += q[i + k * un] * static_cast<double>(lam[k]) * q[j + k * un];
      // This rounding already moves the eigenvalues slightly away from lam, and the bound below
      // has to cover that as well.
      a[i + j * un] = static_cast<float>(s);
    }
  }
  for (std::size_t j = 0; j < un; ++j) {
    // The two halves may differ in their last bits. htdql reads the lower one, so the residuals
    // must be taken against that.
    for (std::size_t i = 0; i < j; ++i) a[i + j * un] = a[j + i * un];
  }

  // htdql overwrites its matrix with the eigenvectors; a stays intact for the residuals.
  std::vector<float> z = a;
  std::vector<float> d(un);
  std::vector<float> e(un);
  int order = n;
  multistat::htdql(order, n, d.data(), e.data(), z.data());
  // A failed run sets order to 0 and leaves intermediate values, so the checks below would mean
  // nothing.
  ASSERT_EQ(order, n);

  double norm = 0.0;
  for (float l : lam) norm = std::max(norm, std::fabs(static_cast<double>(l)));
  const double eps = 0x1p-24;
  // The error allowed grows with the order and the largest absolute eigenvalue: order 10 with
  // repeated has norm 3, so 240 / 2^24, about 1.4e-5. A zero matrix gets a bound of 0 and must
  // come out exact.
  const double bound = 8.0 * n * norm * eps;

  for (std::size_t k = 0; k + 1 < un; ++k) EXPECT_GE(d[k], d[k + 1]) << "d(" << k + 1 << ")";
  for (std::size_t k = 0; k < un; ++k) {
    EXPECT_NEAR(d[k], lam[k], bound) << "d(" << k + 1 << ")";
    // Eigenvectors are not unique in sign, nor in direction for equal eigenvalues, so the test
    // measures the length of A z - d z instead of comparing z with q.
    double r2 = 0.0;
    for (std::size_t i = 0; i < un; ++i) {
      double az = 0.0;
      for (std::size_t j = 0; j < un; ++j) {
        az += static_cast<double>(a[i + j * un]) * static_cast<double>(z[j + k * un]);
      }
      const double r = az - static_cast<double>(d[k]) * static_cast<double>(z[i + k * un]);
      r2 += r * r;
    }
    EXPECT_LE(std::sqrt(r2), bound) << "residual of pair " << k + 1;
  }
  // Residuals alone would accept a zero column, or the same vector twice for a repeated
  // eigenvalue. The largest entry of |Z'Z - I| rules out both.
  double worst = 0.0;
  for (std::size_t k = 0; k < un; ++k) {
    for (std::size_t l = 0; l < un; ++l) {
      double s = 0.0;
      for (std::size_t i = 0; i < un; ++i) {
        s += static_cast<double>(z[i + k * un]) * static_cast<double>(z[i + l * un]);
      }
      worst = std::max(worst, std::fabs(s - (k == l ? 1.0 : 0.0)));
    }
  }
  EXPECT_LE(worst, 8.0 * n * eps) << "orthonormality";
}

INSTANTIATE_TEST_SUITE_P(Orders, HtdqlProperty,
                         testing::Combine(testing::Values(1, 2, 3, 4, 7, 10, 16, 25, 40, 60),
                                          testing::Values(spectrum::distinct, spectrum::repeated,
                                                          spectrum::clustered, spectrum::halfzero,
                                                          spectrum::scaled)),
                         [](const testing::TestParamInfo<HtdqlProperty::ParamType> &p) {
                           // Gives names such as distinct_10; the test framework needs them unique
                           // and made of letters, digits and underscores.
                           return name(std::get<1>(p.param)) + std::string("_") +
                                  std::to_string(std::get<0>(p.param));
                         });

} // namespace
