// pearsn on tables of series, bit for bit, and with no terms.
#include "smoothing/pearsn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <optional>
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

// Correlations of anomalies: tables from the independent single-precision
// model in smoothing/tests/model/anomalies.py. Two years of a seasonal
// cycle with departures of their own; the months of a calendar month are
// those 12 apart, whichever month the series begins with.
const std::vector<float> cyclex = {
    0x1.7p+1f,  0x1.dp+1f,  0x1.ep+2f,  0x1.6cp+3f, 0x1.dcp+3f, 0x1.42p+4f, 0x1.58p+4f, 0x1.4p+4f,
    0x1.1ap+4f, 0x1.9cp+3f, 0x1.a8p+2f, 0x1.2p+2f,  0x1.6p+0f,  0x1.28p+2f, 0x1.04p+3f, 0x1.5cp+3f,
    0x1.f8p+3f, 0x1.2ap+4f, 0x1.64p+4f, 0x1.54p+4f, 0x1.04p+4f, 0x1.98p+3f, 0x1p+3f,    0x1.8p+1f};
const std::vector<float> cycley = {
    0x1.6p+2f,  0x1.28p+3f, 0x1.b8p+3f, 0x1.88p+4f, 0x1.f8p+4f, 0x1.2p+5f, 0x1.56p+5f, 0x1.5cp+5f,
    0x1.0cp+5f, 0x1.bp+4f,  0x1.fp+3f,  0x1.08p+3f, 0x1.6p+1f,  0x1.ep+2f, 0x1.ep+3f,  0x1.7cp+4f,
    0x1.f8p+4f, 0x1.2ap+5f, 0x1.5ep+5f, 0x1.52p+5f, 0x1.1cp+5f, 0x1.9p+4f, 0x1.ep+3f,  0x1.2p+3f};
// The same with months missing (-999.0) in each.
const std::vector<float> gapx = {0x1.7p+1f,    0x1.dp+1f,  -0x1.f38p+9f, 0x1.6cp+3f,   0x1.dcp+3f,
                                 0x1.42p+4f,   0x1.58p+4f, 0x1.4p+4f,    0x1.1ap+4f,   0x1.9cp+3f,
                                 0x1.a8p+2f,   0x1.2p+2f,  0x1.6p+0f,    -0x1.f38p+9f, 0x1.04p+3f,
                                 0x1.5cp+3f,   0x1.f8p+3f, 0x1.2ap+4f,   0x1.64p+4f,   0x1.54p+4f,
                                 -0x1.f38p+9f, 0x1.98p+3f, 0x1p+3f,      0x1.8p+1f};
const std::vector<float> gapy = {0x1.6p+2f,    0x1.28p+3f, 0x1.b8p+3f, 0x1.88p+4f, 0x1.f8p+4f,
                                 -0x1.f38p+9f, 0x1.56p+5f, 0x1.5cp+5f, 0x1.0cp+5f, 0x1.bp+4f,
                                 0x1.fp+3f,    0x1.08p+3f, 0x1.6p+1f,  0x1.ep+2f,  -0x1.f38p+9f,
                                 0x1.7cp+4f,   0x1.f8p+4f, 0x1.2ap+5f, 0x1.5ep+5f, 0x1.52p+5f,
                                 0x1.1cp+5f,   0x1.9p+4f,  0x1.ep+3f,  0x1.2p+3f};

std::vector<float> first(const std::vector<float> &v, std::size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)};
}
std::vector<float> andhalf(const std::vector<float> &v) {
  std::vector<float> out = v;
  out.insert(out.end(), v.begin(), v.begin() + 6);
  return out;
}
std::vector<float> pure(int years) {
  const float cycle[] = {2.5f,   3.75f,  7.0f,  11.25f, 15.5f, 19.0f,
                         21.25f, 20.75f, 17.0f, 12.5f,  7.25f, 3.5f};
  std::vector<float> out;
  for (int k = 0; k < 12 * years; ++k) out.push_back(cycle[k % 12]);
  return out;
}
std::vector<float> withfirstmissing(std::vector<float> v) {
  v[0] = -999.0f;
  return v;
}

struct anomalycase {
  std::string name;
  std::vector<float> x, y;
  std::optional<float> missing;
  float r, a, b;
};

void PrintTo(const anomalycase &c, std::ostream *os) { *os << c.name; }

// Every anomaly 0 (a pure seasonal cycle, a single year) gives NaN.
const std::vector<anomalycase> &anomalycases() {
  static const std::vector<anomalycase> table = {
      {"two_years", cyclex, cycley, std::nullopt, -0x1.68f7bep-3f, 0.0f, -0x1.d7256ap-3f},
      {"thirty_months", andhalf(cyclex), andhalf(cycley), std::nullopt, -0x1.039e6ep-3f,
       -0x1.be98eep-23f, -0x1.57af9ep-3f},
      {"pure_cycle", pure(2), cycley, std::nullopt, nan, nan, nan},
      {"one_year", first(cyclex, 12), first(cycley, 12), std::nullopt, nan, nan, nan},
      {"missing_months", gapx, gapy, -999.0f, 0x1.65c2b2p-3f, 0.0f, 0x1.c7db22p-3f},
      {"missing_thirty_months", andhalf(gapx), andhalf(gapy), -999.0f, 0x1.0abe9ep-2f,
       -0x1.642c86p-26f, 0x1.5d05c8p-2f},
      // January kept once in x: its anomaly is 0.
      {"a_month_kept_once", withfirstmissing(cyclex), cycley, -999.0f, -0x1.fdf5ap-2f, 0.0f,
       -0x1.2f1584p-1f},
      {"nothing_missing", cyclex, cycley, -999.0f, -0x1.68f7bep-3f, 0.0f, -0x1.d7256ap-3f},
  };
  return table;
}

class PearsnAnomalyTable : public ::testing::TestWithParam<anomalycase> {};

TEST_P(PearsnAnomalyTable, CorrelationInterceptSlope) {
  const anomalycase &c = GetParam();
  float r = 1.0f, a = 1.0f, b = 1.0f;
  const int n = static_cast<int>(c.x.size());
  if (c.missing) {
    smoothing::pearsn_anomalies_missing(c.x.data(), c.y.data(), n, *c.missing, r, a, b);
  } else {
    smoothing::pearsn_anomalies(c.x.data(), c.y.data(), n, r, a, b);
  }
  EXPECT_TRUE(samebits(c.r, r)) << r;
  EXPECT_TRUE(samebits(c.a, a)) << a;
  EXPECT_TRUE(samebits(c.b, b)) << b;
}

INSTANTIATE_TEST_SUITE_P(Series, PearsnAnomalyTable, ::testing::ValuesIn(anomalycases()),
                         [](const auto &tc) { return tc.param.name; });

TEST(MonthAnomalies, EachValueLessItsCalendarMonthsMean) {
  std::vector<float> out(14, nan);
  smoothing::monthanomalies(cyclex.data(), 14, out.data());
  const std::vector<float> want = {0x1.8p-1f, -0x1p-1f, 0.0f, 0.0f, 0.0f, 0.0f,       0.0f,
                                   0.0f,      0.0f,     0.0f, 0.0f, 0.0f, -0x1.8p-1f, 0x1p-1f};
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_TRUE(samebits(want[k], out[k])) << k;
  }
  // In place, and of no months.
  std::vector<float> inplace = first(cyclex, 14);
  smoothing::monthanomalies(inplace.data(), 14, inplace.data());
  EXPECT_EQ(inplace, out);
  smoothing::monthanomalies(cyclex.data(), 0, out.data());
}

// pearsn on the anomalies, for series of random lengths and values.
TEST(PearsnAnomalies, PearsnOfTheAnomalies) {
  std::mt19937 gen(31);
  std::normal_distribution<float> value(10.0f, 4.0f);
  for (int n : {0, 1, 2, 11, 12, 13, 35, 37, 1800}) {
    std::vector<float> x(static_cast<std::size_t>(n)), y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = value(gen);
      y[i] = value(gen);
    }
    std::vector<float> xa(x.size()), ya(y.size());
    smoothing::monthanomalies(x.data(), n, xa.data());
    smoothing::monthanomalies(y.data(), n, ya.data());
    float r1, a1, b1, r2, a2, b2, r3, a3, b3;
    pearsn(xa.data(), ya.data(), n, r1, a1, b1);
    smoothing::pearsn_anomalies(x.data(), y.data(), n, r2, a2, b2);
    smoothing::pearsn_anomalies_missing(x.data(), y.data(), n, -999.0f, r3, a3, b3);
    SCOPED_TRACE(n);
    EXPECT_TRUE(samebits(r1, r2) && samebits(a1, a2) && samebits(b1, b2));
    EXPECT_TRUE(samebits(r1, r3) && samebits(a1, a3) && samebits(b1, b3));
  }
}

} // namespace
