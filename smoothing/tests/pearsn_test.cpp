// pearsn on tables of series, bit for bit, and with no terms.
#include "smoothing/pearsn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "smoothing/tests/samebits.h"

namespace {

using smoothing::pearsn;
using smoothing::pearsn_many;
using smoothing::pearsn_missing;
using smoothing_test::samebits;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

std::vector<float> ramp(int n, float scale, float offset) {
  std::vector<float> v;
  for (int i = 1; i <= n; ++i) {
    v.push_back(scale * static_cast<float>(i) + offset);
  }
  return v;
}

struct pearsncase {
  std::string name;
  std::vector<float> x, y;
  float r, a, b;
};

// The inexact cases were worked out operation by operation in single
// precision, each sum from 0.0 in ascending order; a fused multiply-add in
// the sums of products changes r, a and b of "inexact_values".
const std::vector<pearsncase> &cases() {
  static const std::vector<pearsncase> table = {
      {"line_2x_plus_1", ramp(12, 1.0f, 0.0f), ramp(12, 2.0f, 1.0f), 0x1p+0f, 0x1p+0f, 0x1p+1f},
      {"line_minus_x", ramp(12, 1.0f, 0.0f), ramp(12, -1.0f, 0.0f), -0x1p+0f, 0.0f, -0x1p+0f},
      {"nearest_to_0_6", {1, 2, 3, 4}, {2, 1, 4, 3}, 0x1.333334p-1f, 0x1p+0f, 0x1.333334p-1f},
      {"inexact_values", {0.1f, 0.7f, 1.3f, 2.9f, 3.3f}, {1.1f, -0.4f, 2.2f, 5.0f, 0.3f},
       0x1.8ea824p-2f, 0x1.50409p-1f, 0x1.2f450ep-1f},
      {"inexact_values_exchanged", {1.1f, -0.4f, 2.2f, 5.0f, 0.3f}, {0.1f, 0.7f, 1.3f, 2.9f, 3.3f},
       0x1.8ea824p-2f, 0x1.3d87d8p+0f, 0x1.0605dep-2f},
      // Eight times 0.1 leaves deviations that cancel: a finite r of 0.
      {"constant_rounded_mean", std::vector<float>(8, 0.1f), {5, 1, 2, 3, 4, 5, 6, 7}, 0.0f,
       0x1.08p+2f, 0.0f},
      {"one_value", {3.0f}, {4.0f}, nan, nan, nan},
      {"all_zero", std::vector<float>(6, 0.0f), ramp(6, 1.0f, 0.0f), nan, nan, nan},
      {"constant_minus_10", std::vector<float>(5, -10.0f), ramp(5, 1.0f, 0.0f), nan, nan, nan},
      // Sxx*Syy overflows to infinity: r is 0 with the sign of Sxy.
      {"product_overflows", {1e19f, -1e19f}, {1e19f, -1e19f}, 0.0f, 0.0f, 0.0f},
      {"product_overflows_negative", {1e19f, -1e19f}, {-1e19f, 1e19f}, -0.0f, 0.0f, -0.0f},
  };
  return table;
}

void PrintTo(const pearsncase &c, std::ostream *os) { *os << c.name; }

class PearsnTable : public ::testing::TestWithParam<pearsncase> {};

TEST_P(PearsnTable, CorrelationInterceptSlope) {
  const pearsncase &c = GetParam();
  float r = 7.0f, a = 7.0f, b = 7.0f;
  pearsn(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), r, a, b);
  EXPECT_TRUE(samebits(c.r, r)) << "r";
  EXPECT_TRUE(samebits(c.a, a)) << "a";
  EXPECT_TRUE(samebits(c.b, b)) << "b";
}

TEST_P(PearsnTable, ExchangingTheSeriesKeepsR) {
  const pearsncase &c = GetParam();
  float r = 0.0f, a = 0.0f, b = 0.0f, rswap = 0.0f, aswap = 0.0f, bswap = 0.0f;
  const int n = static_cast<int>(c.x.size());
  pearsn(c.x.data(), c.y.data(), n, r, a, b);
  pearsn(c.y.data(), c.x.data(), n, rswap, aswap, bswap);
  EXPECT_TRUE(samebits(r, rswap));
}

INSTANTIATE_TEST_SUITE_P(Series, PearsnTable, ::testing::ValuesIn(cases()),
                         [](const auto &tc) { return tc.param.name; });

TEST(Pearsn, NoTerms) {
  const float x[1] = {1.0f};
  for (int n : {0, -3}) {
    float r = 0.0f, a = 0.0f, b = 0.0f;
    pearsn(x, x, n, r, a, b);
    EXPECT_TRUE(std::isnan(r) && std::isnan(a) && std::isnan(b)) << "n = " << n;
  }
}

// pearsn_many against pearsn member by member, over kinds of series that
// reach every IEEE outcome, lengths around the block of four months and
// counts of series around the block of eight. A NaN compares equal to any
// NaN (samebits): where NaNs of both signs meet, which one an add keeps is
// the compiler's choice of operand order, in pearsn itself too.
struct manykind {
  std::string name;
  // value(gen, l, i): month i of series l; l = -1 is the centre.
  std::function<float(std::mt19937 &, int, int)> value;
};

const std::vector<manykind> &manykinds() {
  static const std::vector<manykind> table = {
      {"random",
       [](std::mt19937 &g, int, int) { return std::normal_distribution<float>(10.0f, 5.0f)(g); }},
      {"nan_and_inf",
       [](std::mt19937 &g, int, int) {
         constexpr float inf = std::numeric_limits<float>::infinity();
         const float special[] = {nan, -nan, inf, -inf};
         return g() % 29 == 0 ? special[g() % 4] : static_cast<float>(g() % 200) * 0.25f;
       }},
      // Exact and rounded means: NaN or a finite r, member by member.
      {"constant_series",
       [](std::mt19937 &g, int l, int) {
         const float level[] = {0.0f, -10.0f, 0.1f, 3.0f};
         return l % 2 == 0 ? level[(l / 2) % 4] : static_cast<float>(g() % 100);
       }},
      // Sums and products that overflow to infinity.
      {"huge", [](std::mt19937 &g, int,
                  int) { return std::uniform_real_distribution<float>(-3e38f, 3e38f)(g); }},
      // Subnormal values, whose products underflow to zero.
      {"tiny",
       [](std::mt19937 &g, int, int) {
         return static_cast<float>(static_cast<int>(g() % 2001) - 1000) * 1e-42f;
       }},
      {"mixed_magnitudes",
       [](std::mt19937 &g, int, int) {
         return std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(g),
                           static_cast<int>(g() % 200) - 100);
       }},
  };
  return table;
}

void PrintTo(const manykind &k, std::ostream *os) { *os << k.name; }

class PearsnManyTable : public ::testing::TestWithParam<manykind> {};

TEST_P(PearsnManyTable, EachSeriesAsPearsnGivesIt) {
  const manykind &kind = GetParam();
  std::mt19937 gen(5);
  for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 12, 13, 120, 1799, 1800}) {
    for (int nx : {1, 3, 8, 9, 16, 17}) {
      std::vector<std::vector<float>> x(static_cast<std::size_t>(nx));
      std::vector<const float *> xs;
      std::vector<float> y;
      for (int i = 0; i < n; ++i) {
        y.push_back(kind.value(gen, -1, i));
      }
      for (int l = 0; l < nx; ++l) {
        std::vector<float> &s = x[static_cast<std::size_t>(l)];
        for (int i = 0; i < n; ++i) {
          s.push_back(kind.value(gen, l, i));
        }
        // One past the series: a lane must not read it.
        s.push_back(nan);
        xs.push_back(s.data());
      }
      y.push_back(nan);
      std::vector<float> r(static_cast<std::size_t>(nx)), a(r), b(r);
      pearsn_many(xs.data(), nx, y.data(), n, r.data(), a.data(), b.data());
      for (int l = 0; l < nx; ++l) {
        float rl, al, bl;
        pearsn(xs[static_cast<std::size_t>(l)], y.data(), n, rl, al, bl);
        SCOPED_TRACE("n = " + std::to_string(n) + ", nx = " + std::to_string(nx) + ", series " +
                     std::to_string(l));
        EXPECT_TRUE(samebits(rl, r[static_cast<std::size_t>(l)])) << "r";
        EXPECT_TRUE(samebits(al, a[static_cast<std::size_t>(l)])) << "a";
        EXPECT_TRUE(samebits(bl, b[static_cast<std::size_t>(l)])) << "b";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Series, PearsnManyTable, ::testing::ValuesIn(manykinds()),
                         [](const auto &tc) { return tc.param.name; });

// The correlation over the months at which neither series holds the code.
constexpr float miss = -999.0f;

const std::vector<pearsncase> &missingcases() {
  static const std::vector<pearsncase> table = {
      {"none_missing", {0.1f, 0.7f, 1.3f, 2.9f, 3.3f}, {1.1f, -0.4f, 2.2f, 5.0f, 0.3f},
       0x1.8ea824p-2f, 0x1.50409p-1f, 0x1.2f450ep-1f},
      // The pairs kept are those of the cases above: the same bits.
      {"missing_in_x", {1, miss, 2, 3, 4}, {2, 5, 1, 4, 3}, 0x1.333334p-1f, 0x1p+0f,
       0x1.333334p-1f},
      {"missing_in_y", {1, 2, 9, 3, 4}, {2, 1, miss, 4, 3}, 0x1.333334p-1f, 0x1p+0f,
       0x1.333334p-1f},
      {"missing_in_both", {miss, 0.1f, miss, 0.7f, 1.3f, 7.0f, 2.9f, 3.3f, miss},
       {miss, 1.1f, 8.0f, -0.4f, 2.2f, miss, 5.0f, 0.3f, 4.0f}, 0x1.8ea824p-2f, 0x1.50409p-1f,
       0x1.2f450ep-1f},
      {"constant_over_the_kept_months", {0, 5, 0, 0}, {1, miss, 3, 4}, nan, nan, nan},
      {"one_month_kept", {miss, 3.0f, 1.0f}, {2.0f, 4.0f, miss}, nan, nan, nan},
      {"no_month_kept", {miss, 3.0f}, {2.0f, miss}, nan, nan, nan},
      // NaN is a value like any other, not a missing one.
      {"nan_is_kept", {nan, 1, 2, 3}, {1, 2, 3, 4}, nan, nan, nan},
  };
  return table;
}

class PearsnMissingTable : public ::testing::TestWithParam<pearsncase> {};

TEST_P(PearsnMissingTable, CorrelationInterceptSlope) {
  const pearsncase &c = GetParam();
  float r = 7.0f, a = 7.0f, b = 7.0f;
  pearsn_missing(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), miss, r, a, b);
  EXPECT_TRUE(samebits(c.r, r)) << "r";
  EXPECT_TRUE(samebits(c.a, a)) << "a";
  EXPECT_TRUE(samebits(c.b, b)) << "b";
}

INSTANTIATE_TEST_SUITE_P(Series, PearsnMissingTable, ::testing::ValuesIn(missingcases()),
                         [](const auto &tc) { return tc.param.name; });

// Against pearsn of the pairs kept by hand, on series with gaps anywhere.
TEST(PearsnMissing, PearsnOfTheKeptPairs) {
  std::mt19937 gen(21);
  std::uniform_real_distribution<float> value(-30.0f, 40.0f);
  for (int set = 0; set < 200; ++set) {
    const int n = static_cast<int>(gen() % 60);
    std::vector<float> x, y, keptx, kepty;
    for (int i = 0; i < n; ++i) {
      x.push_back(gen() % 5 == 0 ? miss : value(gen));
      y.push_back(gen() % 7 == 0 ? miss : value(gen));
      if (x.back() != miss && y.back() != miss) {
        keptx.push_back(x.back());
        kepty.push_back(y.back());
      }
    }
    float r, a, b, rk, ak, bk;
    pearsn_missing(x.data(), y.data(), n, miss, r, a, b);
    pearsn(keptx.data(), kepty.data(), static_cast<int>(keptx.size()), rk, ak, bk);
    SCOPED_TRACE(set);
    EXPECT_TRUE(samebits(rk, r));
    EXPECT_TRUE(samebits(ak, a));
    EXPECT_TRUE(samebits(bk, b));
  }
}

// A code of zero takes both zeros, as equality does; a NaN code marks
// nothing, since NaN equals no value.
TEST(PearsnMissing, ZeroAndNanCodes) {
  const std::vector<float> x = {1, -0.0f, 2, 3, 0.0f, 4};
  const std::vector<float> y = {2, 5, 1, 4, 9, 3};
  for (float code : {0.0f, -0.0f}) {
    float r, a, b;
    pearsn_missing(x.data(), y.data(), 6, code, r, a, b);
    EXPECT_TRUE(samebits(0x1.333334p-1f, r));
    EXPECT_TRUE(samebits(0x1p+0f, a));
    EXPECT_TRUE(samebits(0x1.333334p-1f, b));
  }
  const std::vector<float> withnan = {1, nan, 2, 3};
  float r, a, b, rk, ak, bk;
  pearsn_missing(withnan.data(), y.data(), 4, nan, r, a, b);
  pearsn(withnan.data(), y.data(), 4, rk, ak, bk);
  EXPECT_TRUE(std::isnan(r) && std::isnan(rk));
}

TEST(PearsnMissing, NoTerms) {
  const float x[1] = {1.0f};
  for (int n : {0, -3}) {
    float r = 0.0f, a = 0.0f, b = 0.0f;
    pearsn_missing(x, x, n, miss, r, a, b);
    EXPECT_TRUE(std::isnan(r) && std::isnan(a) && std::isnan(b)) << "n = " << n;
  }
}

} // namespace
