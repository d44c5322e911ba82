// queensdata's weights and weighted means under each option, bit for bit.
#include "smoothing/queensdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "smoothing/pearsn.h"
#include "smoothing/tests/samebits.h"

namespace {

using smoothing::queensdata;
using smoothing_test::samebits;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float untouched = 12345.0f;

// A zero-filled monthly table of maxpts columns of 12*maxyrs months.
struct store {
  int maxyrs;
  int maxpts;
  std::vector<float> mdata;

  store(int yrs, int pts)
      : maxyrs(yrs), maxpts(pts), mdata(12 * static_cast<std::size_t>(yrs * pts), 0.0f) {}

  float &at(int i, int j) {
    return mdata[static_cast<std::size_t>((i - 1) + (j - 1) * 12 * maxyrs)];
  }
  // Months from, from + 1, ... of grid point j.
  void set(int j, int from, const std::vector<float> &months) {
    for (std::size_t k = 0; k < months.size(); ++k) {
      at(from + static_cast<int>(k), j) = months[k];
    }
  }
  std::vector<float> series(int j, int nmon) {
    return {&at(1, j), &at(1, j) + nmon};
  }
};

struct result {
  std::vector<float> avg; // all 12*maxyrs entries
  std::vector<float> raw; // the first nn raw weights
  std::vector<float> wgt; // the first nn normalised weights
};

// Without settings the routine of twelve arguments is called.
result run(store &s, int ig, int nmon, const std::vector<int> &nbr, int iopt,
           const smoothing::settings *settings = nullptr) {
  result out;
  out.avg.assign(12 * static_cast<std::size_t>(s.maxyrs), untouched);
  std::vector<int> list = nbr;
  list.resize(9, 0);
  std::vector<float> raw(9, untouched);
  std::vector<float> wgt(9, untouched);
  const int nn = static_cast<int>(nbr.size());
  if (settings != nullptr) {
    queensdata(s.mdata.data(), out.avg.data(), ig, nmon, nn, list.data(), iopt, s.maxyrs, s.maxpts,
               9, raw.data(), wgt.data(), *settings);
  } else {
    queensdata(s.mdata.data(), out.avg.data(), ig, nmon, nn, list.data(), iopt, s.maxyrs, s.maxpts,
               9, raw.data(), wgt.data());
  }
  for (std::size_t i = static_cast<std::size_t>(nmon); i < out.avg.size(); ++i) {
    EXPECT_EQ(out.avg[i], untouched) << "avg(" << i + 1 << ") past nmon";
  }
  for (std::size_t k = nbr.size(); k < 9; ++k) {
    EXPECT_EQ(raw[k], untouched) << "raw(" << k + 1 << ") past nn";
    EXPECT_EQ(wgt[k], untouched) << "wgt(" << k + 1 << ") past nn";
  }
  out.raw.assign(raw.begin(), raw.begin() + nn);
  out.wgt.assign(wgt.begin(), wgt.begin() + nn);
  return out;
}

void expectavg(const std::vector<float> &expected, const result &got) {
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(samebits(expected[i], got.avg[i])) << "avg(" << i + 1 << ")";
  }
}

// Weights as the report shows them, to three decimals.
void expectweights(const std::vector<float> &expected, const std::vector<float> &got,
                   const char *what) {
  ASSERT_EQ(expected.size(), got.size()) << what;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_NEAR(expected[k], got[k], 5e-4) << what << "(" << k + 1 << ")";
  }
}

TEST(QueensData, EqualWeights) {
  store s(1, 5);
  for (int j = 1; j <= 5; ++j) {
    for (int i = 2; i <= 12; ++i) {
      s.at(i, j) = static_cast<float>(i) * 0.1f + static_cast<float>(j);
    }
  }
  // Summed in list order from 0.0, month 1 gives exactly 0.25; any other
  // order loses the 0.25 against 2.5e7.
  s.set(1, 1, {1e8f});
  s.set(2, 1, {1.0f});
  s.set(3, 1, {-1e8f});
  s.set(4, 1, {1.0f});
  const result got = run(s, 2, 12, {1, 2, 3, 4}, 0);
  expectavg({0x1p-2f, 0x1.59999ap+1f, 0x1.666666p+1f, 0x1.733334p+1f, 0x1.8p+1f, 0x1.8cccccp+1f,
             0x1.99999ap+1f, 0x1.a66666p+1f, 0x1.b33334p+1f, 0x1.cp+1f, 0x1.ccccccp+1f,
             0x1.d9999ap+1f},
            got);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(samebits(1.0f, got.raw[k])) << "raw(" << k + 1 << ")";
    EXPECT_TRUE(samebits(0.25f, got.wgt[k])) << "wgt(" << k + 1 << ")";
  }
}

// The centre (grid point 2) and three neighbours; grid point 1 marks months
// 1 to 4, so correlations cover months 5 to 12. In months 1 to 4 member k
// holds 1.0 and the others 0.0, so avg(k) is member k's normalised weight.
struct corrcase {
  std::string name;
  int iopt;
  std::vector<std::vector<float>> windows; // months 5 to 12: centre, then neighbours
  std::vector<float> avg;
  std::vector<float> raw;
  std::vector<float> wgt;
};

void PrintTo(const corrcase &c, std::ostream *os) { *os << c.name; }

const std::vector<float> exactcentre = {2, 1, 4, 3, 2, 1, 4, 3};
// Correlations with the centre of 0.8, 0.6 and -0.4.
const std::vector<std::vector<float>> exactwindows = {
    exactcentre, {2, 1, 3, 4, 2, 1, 3, 4}, {1, 2, 3, 4, 1, 2, 3, 4}, {1, 4, 2, 3, 1, 4, 2, 3}};
// Correlations whose squares round; kept in double they would move every
// normalised weight of option 2.
const std::vector<std::vector<float>> roundedwindows = {
    {2, 9, 1, 4, 1, 7, 7, 7}, {6, 3, 1, 7, 0, 6, 6, 9}, {0, 7, 4, 3, 9, 1, 5, 0},
    {0, 0, 8, 0, 6, 3, 6, 0}};

const std::vector<corrcase> &corrcases() {
  static const std::vector<corrcase> table = {
      {"correlation_negative_survives", 1, exactwindows,
       {0x1p-1f, 0x1.99999ap-2f, 0x1.333334p-2f, -0x1.99999ap-3f, 0x1.e66664p+0f, 0x1.666666p-1f,
        0x1.d99998p+1f, 0x1.d9999cp+1f, 0x1.e66664p+0f, 0x1.666666p-1f, 0x1.d99998p+1f,
        0x1.d9999cp+1f},
       {1.000f, 0.800f, 0.600f, -0.400f},
       {0.500f, 0.400f, 0.300f, -0.200f}},
      {"squared", 2, exactwindows,
       {0x1.da12f6p-2f, 0x1.2f684cp-2f, 0x1.555556p-3f, 0x1.2f684cp-4f, 0x1.c25ecep+0f,
        0x1.638e38p+0f, 0x1.b1c71cp+1f, 0x1.bb426p+1f, 0x1.c25ecep+0f, 0x1.638e38p+0f,
        0x1.b1c71cp+1f, 0x1.bb426p+1f},
       {1.000f, 0.640f, 0.360f, 0.160f},
       {0.463f, 0.296f, 0.167f, 0.074f}},
      {"correlation_rounded", 1, roundedwindows,
       {0x1.0a473ep+0f, 0x1.0c402p-1f, -0x1.c6b0b8p-4f, -0x1.cff112p-2f, 0x1.4e53b8p+2f,
        0x1.44fe82p+3f, -0x1.409382p+1f, 0x1.dfaf12p+2f, -0x1.56b2e4p+1f, 0x1.1e8a66p+3f,
        0x1.c9ac8cp+2f, 0x1.7fe268p+3f},
       {1.000f, 0.504f, -0.107f, -0.436f},
       {1.040f, 0.524f, -0.111f, -0.453f}},
      {"squared_rounded", 2, roundedwindows,
       {0x1.5fedfap-1f, 0x1.65297ep-3f, 0x1.008a54p-7f, 0x1.0b1602p-3f, 0x1.35e68cp+1f,
        0x1.b0e982p+2f, 0x1.efb682p+0f, 0x1.ff31bep+1f, 0x1.8a5138p+0f, 0x1.907258p+2f,
        0x1.ab7d7cp+2f, 0x1.9863e6p+2f},
       {1.000f, 0.254f, 0.011f, 0.190f},
       {0.687f, 0.174f, 0.008f, 0.130f}},
  };
  return table;
}

class CorrTable : public ::testing::TestWithParam<corrcase> {};

// A missing-value code that no month holds changes no bit.
TEST_P(CorrTable, WeightsAndMean) {
  const corrcase &c = GetParam();
  store s(1, 6);
  s.set(1, 1, {-10.0f, -10.0f, -10.0f, -10.0f});
  for (int k = 0; k < 4; ++k) {
    std::vector<float> head(4, 0.0f);
    head[static_cast<std::size_t>(k)] = 1.0f;
    s.set(2 + k, 1, head);
    s.set(2 + k, 5, c.windows[static_cast<std::size_t>(k)]);
  }
  const smoothing::settings nomissing;
  const smoothing::settings unused{0.5f, false, -999.0f};
  for (const smoothing::settings *settings : {static_cast<const smoothing::settings *>(nullptr),
                                              &nomissing, &unused}) {
    SCOPED_TRACE(settings == nullptr ? "no settings" : settings->missing ? "-999" : "default");
    const result got = run(s, 2, 12, {2, 3, 4, 5}, c.iopt, settings);
    expectavg(c.avg, got);
    expectweights(c.raw, got.raw, "raw");
    expectweights(c.wgt, got.wgt, "wgt");
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_TRUE(samebits(got.avg[k], got.wgt[k])) << "wgt(" << k + 1 << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Options, CorrTable, ::testing::ValuesIn(corrcases()),
                         [](const auto &tc) { return tc.param.name; });

// The skip count read from grid point 1 only, months 1 to 48 and not past
// nmon; the centre is grid point 2, its one neighbour grid point 3.
struct skipcase {
  std::string name;
  int maxyrs;
  int nmon;
  std::vector<int> marked;      // months of grid point 1 holding -10.0
  std::vector<int> centremarks; // months of the centre holding -10.0
  int nskip;
};

void PrintTo(const skipcase &c, std::ostream *os) { *os << c.name; }

class SkipTable : public ::testing::TestWithParam<skipcase> {};

TEST_P(SkipTable, CorrelationWindow) {
  const skipcase &c = GetParam();
  store s(c.maxyrs, 3);
  for (int i = 1; i <= 12 * c.maxyrs; ++i) {
    s.at(i, 1) = 0.5f;
    s.at(i, 2) = static_cast<float>((i * 37 + 11) % 23) * 0.25f;
    s.at(i, 3) = static_cast<float>((i * 53 + 5) % 19) + 0.1f;
  }
  for (int i : c.marked) {
    s.at(i, 1) = -10.0f;
  }
  for (int i : c.centremarks) {
    s.at(i, 2) = -10.0f;
  }
  const std::vector<float> y = s.series(2, c.nmon);
  const std::vector<float> x = s.series(3, c.nmon);

  auto corr = [&](int nskip) {
    float r, a, b;
    smoothing::pearsn(x.data() + nskip, y.data() + nskip, c.nmon - nskip, r, a, b);
    return r;
  };
  const float r = corr(c.nskip);
  for (int other = 0; other <= 8; ++other) {
    if (other != c.nskip) {
      ASSERT_FALSE(samebits(r, corr(other))) << "the series do not tell nskip " << other;
    }
  }

  // Centre first: wsum = r + (1.0 + 0.0); then the mean in list order.
  const float wsum = r + (1.0f + 0.0f);
  const float wc = 1.0f / wsum;
  const float wx = r / wsum;
  std::vector<float> expected;
  for (int i = 0; i < c.nmon; ++i) {
    const std::size_t ui = static_cast<std::size_t>(i);
    expected.push_back(wx * x[ui] + (wc * y[ui] + 0.0f));
  }
  expectavg(expected, run(s, 2, c.nmon, {2, 3}, 1));
}

INSTANTIATE_TEST_SUITE_P(
    GridPointOne, SkipTable,
    ::testing::Values(skipcase{"none", 5, 60, {}, {}, 0},
                      skipcase{"months_1_to_3", 5, 60, {1, 2, 3}, {}, 3},
                      skipcase{"months_49_on_ignored", 5, 60, {1, 2, 3, 49, 50, 51, 52}, {}, 3},
                      skipcase{"month_48_counts", 5, 60, {1, 2, 3, 48}, {}, 4},
                      skipcase{"counted_anywhere_in_1_to_48", 5, 60, {1, 2, 3, 30}, {}, 4},
                      skipcase{"other_points_ignored", 5, 60, {1, 2, 3}, {1, 2, 3, 4, 5, 6, 7}, 3},
                      skipcase{"months_past_nmon_ignored", 5, 12, {1, 2, 13, 14, 15, 20}, {}, 2},
                      skipcase{"short_column", 1, 12, {1}, {}, 1}),
    [](const auto &tc) { return tc.param.name; });

// A centre alone keeps its own series under every option, NaN and infinity
// included.
TEST(QueensData, CentreAlone) {
  for (int iopt : {0, 1, 2, 7}) {
    store s(1, 2);
    s.set(1, 1, {0.1f, -10.0f, nan, inf, -inf, 3.5f, 1e-40f, -7.25f, 0.0f, 1e30f, 2.0f, 0.3f});
    const result got = run(s, 1, 12, {1}, iopt);
    SCOPED_TRACE(iopt);
    expectavg(s.series(1, 12), got);
    EXPECT_TRUE(samebits(1.0f, got.raw[0]));
    EXPECT_TRUE(samebits(1.0f, got.wgt[0]));
  }
}

// An option outside 0 to 2 weighs every member but the centre 0.0, also after
// a call that gave them weights.
TEST(QueensData, UnknownOptionWeighsTheCentreOnly) {
  store s(1, 4);
  for (int j = 1; j <= 4; ++j) {
    for (int i = 1; i <= 12; ++i) {
      s.at(i, j) = static_cast<float>(i * j) + 0.5f;
    }
  }
  run(s, 2, 12, {1, 2, 3, 4}, 0);
  const result got = run(s, 3, 12, {1, 2, 3, 4}, 5);
  expectavg(s.series(3, 12), got);
  const std::vector<float> centreonly = {0.0f, 0.0f, 1.0f, 0.0f};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(samebits(centreonly[k], got.raw[k])) << "raw(" << k + 1 << ")";
    EXPECT_TRUE(samebits(centreonly[k], got.wgt[k])) << "wgt(" << k + 1 << ")";
  }
}

// A neighbour constant over the window correlates as NaN: every weight and
// every month of the mean is NaN.
TEST(QueensData, NanFlowsOn) {
  store s(1, 3);
  for (int i = 1; i <= 12; ++i) {
    s.at(i, 1) = static_cast<float>(i);
    s.at(i, 2) = -10.0f;
  }
  for (int iopt : {1, 2}) {
    const result got = run(s, 1, 12, {1, 2}, iopt);
    for (int i = 0; i < 12; ++i) {
      EXPECT_TRUE(std::isnan(got.avg[static_cast<std::size_t>(i)])) << "avg(" << i + 1 << ")";
    }
  }
}

// Missing values, coded -999.0: the centre is grid point 2 of members 1 to
// 4, over six months. Each case changes the base series at a few months.
constexpr float miss = -999.0f;

struct missingcase {
  std::string name;
  int iopt;
  std::vector<std::vector<float>> series; // grid points 1 to 4, months 1 to 6
  std::vector<float> raw;
  std::vector<float> wgt;
  std::vector<float> avg;
};

void PrintTo(const missingcase &c, std::ostream *os) { *os << c.name; }

const std::vector<std::vector<float>> base = {{1.5f, 2.25f, 2.0f, 4.5f, 4.75f, 7.0f},
                                              {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f},
                                              {0.5f, 2.5f, 3.5f, 3.0f, 6.25f, 5.5f},
                                              {6.0f, 5.0f, 4.5f, 3.0f, 2.5f, 1.0f}};

// The base series with the values at (grid point, month) replaced.
struct change {
  int j, i;
  float v;
};
std::vector<std::vector<float>> changed(std::initializer_list<change> changes) {
  std::vector<std::vector<float>> s = base;
  for (const change &c : changes) {
    s[static_cast<std::size_t>(c.j - 1)][static_cast<std::size_t>(c.i - 1)] = c.v;
  }
  return s;
}

const std::vector<missingcase> &missingcases() {
  static const std::vector<missingcase> table = {
      {"none_missing_equal", 0, base,
       {0x1p+0f, 0x1p+0f, 0x1p+0f, 0x1p+0f},
       {0x1p-2f, 0x1p-2f, 0x1p-2f, 0x1p-2f},
       {0x1.2p+1f, 0x1.78p+1f, 0x1.ap+1f, 0x1.dp+1f, 0x1.28p+2f, 0x1.38p+2f}},
      {"none_missing_correlation", 1, base,
       {0x1.e43e3cp-1f, 0x1p+0f, 0x1.d48a9ap-1f, -0x1.fb1fecp-1f},
       {0x1.02e4e2p-1f, 0x1.11bbe4p-1f, 0x1.f4ffbp-2f, -0x1.0f209ep-1f},
       {-0x1.a3b846p+0f, 0x1.909748p-1f, 0x1.f1d50cp+0f, 0x1.12c264p+2f, 0x1.b3c702p+2f,
        0x1.1d148p+3f}},
      {"none_missing_squared", 2, base,
       {0x1.c9fdb2p-1f, 0x1p+0f, 0x1.acc588p-1f, 0x1.f64bbap-1f},
       {0x1.ed642ap-3f, 0x1.13c996p-2f, 0x1.cde9d2p-3f, 0x1.0e8f7p-2f},
       {0x1.2a157ap+1f, 0x1.7b9aacp+1f, 0x1.a253f4p+1f, 0x1.d0ba9ap+1f, 0x1.23e9f2p+2f,
        0x1.33a6a8p+2f}},
      // Every correlation leaves out month 3, and that month is the code.
      {"centre_missing", 1, changed({{2, 3, miss}}),
       {0x1.f51364p-1f, 0x1p+0f, 0x1.d7f8bp-1f, -0x1.fd3f98p-1f},
       {0x1.06e9e4p-1f, 0x1.0ca544p-1f, 0x1.ef490ap-2f, -0x1.0b33aap-1f},
       {-0x1.982fd2p+0f, 0x1.9bf1cp-1f, miss, 0x1.12e084p+2f, 0x1.b1fa8cp+2f, 0x1.1c31a2p+3f}},
      // Month 2 is the mean of three members over their three weights.
      {"neighbour_missing", 1, changed({{3, 2, miss}}),
       {0x1.e43e3cp-1f, 0x1p+0f, 0x1.d64ecap-1f, -0x1.fb1fecp-1f},
       {0x1.026adep-1f, 0x1.113aep-1f, 0x1.f5f62ep-2f, -0x1.0ea0d6p-1f},
       {-0x1.a2b624p+0f, -0x1.b9d268p-1f, 0x1.f290b8p+0f, 0x1.129b64p+2f, 0x1.b3b624p+2f,
        0x1.1ce116p+3f}},
      {"neighbour_missing_equal", 0, changed({{3, 2, miss}}),
       {0x1p+0f, 0x1p+0f, 0x1p+0f, 0x1p+0f},
       {0x1p-2f, 0x1p-2f, 0x1p-2f, 0x1p-2f},
       {0x1.2p+1f, 0x1.8aaaaap+1f, 0x1.ap+1f, 0x1.dp+1f, 0x1.28p+2f, 0x1.38p+2f}},
      // Month 4 is the centre's own value, through its weight over itself.
      {"every_neighbour_missing", 2, changed({{1, 4, miss}, {3, 4, miss}, {4, 4, miss}}),
       {0x1.ca7862p-1f, 0x1p+0f, 0x1.cbae76p-1f, 0x1.f73bf4p-1f},
       {0x1.e5a628p-3f, 0x1.0f2d12p-2f, 0x1.e6ee9ep-3f, 0x1.0a8888p-2f},
       {0x1.268b1p+1f, 0x1.7ac14p+1f, 0x1.a2d6aap+1f, 0x1p+2f, 0x1.2594bp+2f, 0x1.3446ccp+2f}},
      // All 0.0 at the months it has: NaN, so it weighs nothing.
      {"constant_neighbour", 1,
       changed({{4, 1, 0.0f}, {4, 2, 0.0f}, {4, 3, miss}, {4, 4, 0.0f}, {4, 5, 0.0f},
                {4, 6, 0.0f}}),
       {0x1.e43e3cp-1f, 0x1p+0f, 0x1.d48a9ap-1f, 0x0p+0f},
       {0x1.52862ep-2f, 0x1.65edacp-2f, 0x1.478c24p-2f, 0x0p+0f},
       {0x1.015f4p+0f, 0x1.1f0cf4p+1f, 0x1.6a27fep+1f, 0x1.ec36dep+1f, 0x1.544cdap+2f,
        0x1.8aecp+2f}},
      {"one_month_kept", 2,
       changed({{1, 1, miss}, {1, 2, miss}, {1, 3, miss}, {1, 4, miss}, {1, 5, miss}}),
       {0x0p+0f, 0x1p+0f, 0x1.acc588p-1f, 0x1.f64bbap-1f},
       {0x0p+0f, 0x1.6b50a2p-2f, 0x1.304192p-2f, 0x1.646dccp-2f},
       {0x1.4bc086p+1f, 0x1.98ad46p+1f, 0x1.d5d8bp+1f, 0x1.ad6a14p+1f, 0x1.2013f8p+2f,
        0x1.071ba4p+2f}},
      {"no_month_kept", 1,
       changed({{1, 1, miss}, {1, 2, miss}, {1, 3, miss}, {1, 4, miss}, {1, 5, miss},
                {1, 6, miss}}),
       {0x0p+0f, 0x1p+0f, 0x1.d48a9ap-1f, -0x1.fb1fecp-1f},
       {0x0p+0f, 0x1.14dd2ap+0f, 0x1.faba36p-1f, -0x1.123a44p+0f},
       {-0x1.367478p+2f, -0x1.70007p-1f, 0x1.e3573p+0f, 0x1.05374cp+2f, 0x1.1d48c4p+3f,
        0x1.5b8e9cp+3f}},
      // Grid point 1 skips month 1 for every correlation, missing values or
      // not; its -10.0 stays in the mean.
      {"skip_and_missing", 1, changed({{1, 1, -10.0f}, {3, 2, miss}, {4, 6, miss}}),
       {0x1.e38922p-1f, 0x1p+0f, 0x1.8809bep-1f, -0x1.f3cecap-1f},
       {0x1.16de6cp-1f, 0x1.2748f8p-1f, 0x1.c432f8p-2f, -0x1.2040ep-1f},
       {-0x1.00ddfcp+3f, -0x1.8fca1cp-1f, 0x1.d4e68p+0f, 0x1.1932d2p+2f, 0x1.b4b14ep+2f,
        0x1.8d42e6p+2f}},
  };
  return table;
}

class MissingTable : public ::testing::TestWithParam<missingcase> {};

void expectbits(const std::vector<float> &expected, const std::vector<float> &got,
                const char *what) {
  ASSERT_EQ(expected.size(), got.size()) << what;
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_TRUE(samebits(expected[k], got[k])) << what << "(" << k + 1 << ")";
  }
}

TEST_P(MissingTable, WeightsAndMean) {
  const missingcase &c = GetParam();
  store s(1, 4);
  for (int j = 1; j <= 4; ++j) {
    s.set(j, 1, c.series[static_cast<std::size_t>(j - 1)]);
  }
  const smoothing::settings settings{0.5f, false, miss};
  const result got = run(s, 2, 6, {1, 2, 3, 4}, c.iopt, &settings);
  expectbits(c.raw, got.raw, "raw");
  expectbits(c.wgt, got.wgt, "wgt");
  expectbits(c.avg, std::vector<float>(got.avg.begin(), got.avg.begin() + 6), "avg");
}

INSTANTIATE_TEST_SUITE_P(Missing, MissingTable, ::testing::ValuesIn(missingcases()),
                         [](const auto &tc) { return tc.param.name; });

// Without the code the same data keep the plain rule: -999.0 is averaged like
// any value.
TEST(QueensData, MissingValuesOnlyWithTheCode) {
  for (const missingcase &c : missingcases()) {
    SCOPED_TRACE(c.name);
    store s(1, 4);
    for (int j = 1; j <= 4; ++j) {
      s.set(j, 1, c.series[static_cast<std::size_t>(j - 1)]);
    }
    const smoothing::settings settings;
    const result plain = run(s, 2, 6, {1, 2, 3, 4}, c.iopt);
    const result viasettings = run(s, 2, 6, {1, 2, 3, 4}, c.iopt, &settings);
    expectbits(plain.raw, viasettings.raw, "raw");
    expectbits(plain.avg, viasettings.avg, "avg");
    if (c.name == "centre_missing") {
      EXPECT_LT(plain.avg[2], -100.0f);
      EXPECT_GT(plain.avg[2], miss);
    }
  }
}

// The weights and the mean as the steps state them, one member and one month
// at a time: the oracle of the tests below.
result oneatatime(store &s, int ig, int nmon, const std::vector<int> &nbr, int iopt,
                  std::optional<float> missing, bool anomalies = false, int minmembers = 1) {
  auto series = [&](int j, int from) { return &s.at(from, j); };
  auto clean = [&](int j) {
    for (int i = 1; i <= nmon; ++i) {
      if (missing && s.at(i, j) == *missing) {
        return false;
      }
    }
    return true;
  };
  result out;
  out.avg.assign(12 * static_cast<std::size_t>(s.maxyrs), untouched);
  float wsum = 0.0f;
  int nskip = 0;
  for (int i = 1; i <= std::min(48, nmon); ++i) {
    nskip += s.at(i, 1) == -10.0f;
  }
  for (int j : nbr) {
    float w = 0.0f;
    if (iopt == 0 || j == ig) {
      w = 1.0f;
    } else if (iopt == 1 || iopt == 2) {
      float r, a, b;
      const float *x = series(j, nskip + 1);
      const float *y = series(ig, nskip + 1);
      const bool both = clean(j) && clean(ig);
      if (anomalies && both) {
        smoothing::pearsn_anomalies(x, y, nmon - nskip, r, a, b);
      } else if (anomalies) {
        smoothing::pearsn_anomalies_missing(x, y, nmon - nskip, *missing, r, a, b);
      } else if (both) {
        smoothing::pearsn(x, y, nmon - nskip, r, a, b);
      } else {
        smoothing::pearsn_missing(x, y, nmon - nskip, *missing, r, a, b);
      }
      w = (missing || anomalies) && std::isnan(r) ? 0.0f : iopt == 1 ? r : r * r;
    }
    out.raw.push_back(w);
    wsum = iopt == 0 ? static_cast<float>(nbr.size()) : w + wsum;
  }
  for (float w : out.raw) {
    out.wgt.push_back(w / wsum);
  }
  for (int i = 1; i <= nmon; ++i) {
    float acc = 0.0f, sum = 0.0f;
    int present = 0;
    for (std::size_t k = 0; k < nbr.size(); ++k) {
      const float x = s.at(i, nbr[k]);
      if (!missing || x != *missing) {
        acc = out.wgt[k] * x + acc;
        sum = out.wgt[k] + sum;
        ++present;
      }
    }
    const bool gap = present < static_cast<int>(nbr.size());
    const float v = missing ? *missing : 0.0f;
    out.avg[static_cast<std::size_t>(i - 1)] = missing && (s.at(i, ig) == v || present < minmembers)
                                                   ? v
                                               : gap ? acc / sum
                                                     : acc;
  }
  return out;
}

// Random neighbourhoods of a nine-point grid, series of random values with
// the specials a kind adds, every option, lengths around the blocks of four
// and eight months, with and without a missing-value code.
struct mixcase {
  std::string name;
  // value(gen, j, i): month i of grid point j.
  std::function<float(std::mt19937 &, int, int)> value;
  std::optional<float> missing;
};

void PrintTo(const mixcase &c, std::ostream *os) { *os << c.name; }

const std::vector<mixcase> &mixcases() {
  static const std::vector<mixcase> table = {
      {"random",
       [](std::mt19937 &g, int, int) { return std::normal_distribution<float>(10.0f, 5.0f)(g); },
       std::nullopt},
      // Grid point 1 opens with skip markers, another member is constant.
      {"skip_and_constant",
       [](std::mt19937 &g, int j, int i) {
         return j == 1 && i <= 7 ? -10.0f : j == 4 ? 0.0f : static_cast<float>(g() % 100) * 0.5f;
       },
       std::nullopt},
      {"nan_and_inf",
       [](std::mt19937 &g, int, int) {
         const float special[] = {nan, inf, -inf};
         return g() % 97 == 0 ? special[g() % 3] : static_cast<float>(g() % 200) * 0.25f;
       },
       std::nullopt},
      {"huge_and_tiny",
       [](std::mt19937 &g, int j, int) {
         return j % 2 == 0 ? std::uniform_real_distribution<float>(-3e38f, 3e38f)(g)
                           : static_cast<float>(static_cast<int>(g() % 2001) - 1000) * 1e-42f;
       },
       std::nullopt},
      // Some members clean, some not: both ways through the correlations.
      {"missing_code",
       [](std::mt19937 &g, int j, int) {
         return j % 3 == 0 && g() % 50 == 0 ? miss : static_cast<float>(g() % 100) * 0.5f;
       },
       miss},
  };
  return table;
}

class MixTable : public ::testing::TestWithParam<mixcase> {};

TEST_P(MixTable, AsOneMemberAndOneMonthAtATime) {
  const mixcase &c = GetParam();
  std::mt19937 gen(9);
  for (int nmon : {12, 36, 1236, 1800}) {
    store s(150, 9);
    for (int j = 1; j <= 9; ++j) {
      for (int i = 1; i <= nmon; ++i) {
        s.at(i, j) = c.value(gen, j, i);
      }
    }
    for (int trial = 0; trial < 12; ++trial) {
      const int ig = 1 + static_cast<int>(gen() % 9);
      std::vector<int> nbr;
      for (int j = 1; j <= 9; ++j) {
        if (j == ig || gen() % 4 != 0) {
          nbr.push_back(j);
        }
      }
      for (int iopt : {0, 1, 2, 3}) {
        // Plain, by anomalies, and (where values can be missing) with a
        // floor on the members.
        for (const auto &[anomalies, minmembers] :
             {std::pair{false, 1}, {true, 1}, {false, 5}, {true, 9}}) {
          if (minmembers > 1 && !c.missing) continue;
          SCOPED_TRACE("nmon = " + std::to_string(nmon) + ", centre " + std::to_string(ig) +
                       " of " + std::to_string(nbr.size()) + ", option " + std::to_string(iopt) +
                       (anomalies ? ", anomalies" : "") + ", members " +
                       std::to_string(minmembers));
          smoothing::settings settings{0.5f, false, c.missing};
          settings.anomalies = anomalies;
          settings.min_members = minmembers;
          const bool plain = !c.missing && !anomalies;
          const result got = run(s, ig, nmon, nbr, iopt, plain ? nullptr : &settings);
          const result want = oneatatime(s, ig, nmon, nbr, iopt, c.missing, anomalies, minmembers);
          expectbits(want.raw, got.raw, "raw");
          expectbits(want.wgt, got.wgt, "wgt");
          expectbits(want.avg, got.avg, "avg");
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Series, MixTable, ::testing::ValuesIn(mixcases()),
                         [](const auto &tc) { return tc.param.name; });

// Weights from anomalies: tables from the independent single-precision
// model in smoothing/tests/model/anomalies.py, which builds the same series.
// Four grid points, the centre 2, three years of a seasonal cycle each with
// departures of its own, every value a multiple of 1/64 before rounding.
double cyclemonth(int m) {
  const double c[] = {2.5, 3.75, 7.0, 11.25, 15.5, 19.0, 21.25, 20.75, 17.0, 12.5, 7.25, 3.5};
  return c[m];
}

std::vector<std::vector<float>> cycleseries(int nmon) {
  std::vector<std::vector<float>> series;
  for (int j = 1; j <= 4; ++j) {
    std::uint64_t state = static_cast<std::uint64_t>(17 * j + 5);
    std::vector<float> s;
    for (int i = 0; i < nmon; ++i) {
      state = (state * 1103515245u + 12345u) % (std::uint64_t{1} << 31);
      const double d = static_cast<double>(static_cast<int>((state >> 16) % 161) - 80) / 64.0;
      s.push_back(static_cast<float>(cyclemonth(i % 12) + d * (1.0 + 0.5 * j)));
    }
    series.push_back(s);
  }
  return series;
}

// The series of each case, as the model makes them.
std::vector<std::vector<float>> anomalyseries(const std::string &name) {
  auto s = cycleseries(36);
  auto gaps = [&] {
    for (auto [j, i] :
         {std::pair{0, 4}, {0, 16}, {2, 5}, {2, 6}, {2, 30}, {1, 10}, {3, 0}, {3, 12}, {3, 24}}) {
      s[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = miss;
    }
  };
  auto skip = [&] { std::fill_n(s[0].begin(), 3, -10.0f); };
  if (name == "seasonal_cycle_only") {
    for (int i = 0; i < 36; ++i) {
      s[2][static_cast<std::size_t>(i)] = static_cast<float>(cyclemonth(i % 12) * 2.0 - 1.0);
    }
  } else if (name == "one_year") {
    for (auto &v : s) v.resize(12);
  } else if (name == "skip_3") {
    skip();
  } else if (name == "missing_months") {
    gaps();
  } else if (name == "skip_and_missing") {
    gaps();
    skip();
  } else if (name == "a_month_kept_once") {
    s[3][0] = miss;
    s[3][12] = miss;
  }
  return s;
}

struct anomalycase {
  std::string name;
  int iopt;
  std::optional<float> missing;
  std::vector<float> raw;
  std::vector<float> wgt;
  std::vector<float> avg; // months 1 to 6
};

void PrintTo(const anomalycase &c, std::ostream *os) { *os << c.name; }

const std::vector<anomalycase> &anomalycases() {
  static const std::vector<anomalycase> table = {
      {"correlated",
       1,
       std::nullopt,
       {-0x1.66a9c4p-4f, 0x1p+0f, -0x1.baf46p-9f, 0x1.e5d0fp-3f},
       {-0x1.38e542p-4f, 0x1.beaa68p-1f, -0x1.826e4ep-9f, 0x1.a7d2b4p-3f},
       {0x1.46e122p+0f, 0x1.9b8f8p+2f, 0x1.95c42ep+2f, 0x1.4be094p+3f, 0x1.d306bp+3f,
        0x1.50cea4p+4f}},
      {"correlated_squared",
       2,
       std::nullopt,
       {0x1.f67f4p-8f, 0x1p+0f, 0x1.7f3862p-17f, 0x1.ccf8acp-5f},
       {0x1.d84b3ep-8f, 0x1.e139c4p-1f, 0x1.682fb4p-17f, 0x1.b143ap-5f},
       {0x1.617998p+0f, 0x1.9050d6p+2f, 0x1.b20d62p+2f, 0x1.4ff3a4p+3f, 0x1.c90d06p+3f,
        0x1.4a62p+4f}},
      {"seasonal_cycle_only",
       1,
       std::nullopt,
       {-0x1.66a9c4p-4f, 0x1p+0f, 0.0f, 0x1.e5d0fp-3f},
       {-0x1.37f9ccp-4f, 0x1.bd5a48p-1f, 0.0f, 0x1.a693c2p-3f},
       {0x1.458952p+0f, 0x1.9b013ap+2f, 0x1.9636bep+2f, 0x1.4bb4d6p+3f, 0x1.d335e4p+3f,
        0x1.50d0c4p+4f}},
      {"one_year",
       1,
       std::nullopt,
       {0.0f, 0x1p+0f, 0.0f, 0.0f},
       {0.0f, 0x1p+0f, 0.0f, 0.0f},
       {0x1.7p+0f, 0x1.8ep+2f, 0x1.bep+2f, 0x1.52p+3f, 0x1.c5p+3f, 0x1.498p+4f}},
      {"skip_3",
       1,
       std::nullopt,
       {-0x1.501386p-3f, 0x1p+0f, -0x1.e3a4d6p-5f, 0x1.b84f42p-3f},
       {-0x1.52d5e6p-3f, 0x1.021a12p+0f, -0x1.e79d6p-5f, 0x1.bbecb8p-3f},
       {0x1.9d4a5cp+1f, 0x1.27669cp+3f, 0x1.1dfc6ap+3f, 0x1.5099e8p+3f, 0x1.ce0ea2p+3f,
        0x1.53c10cp+4f}},
      {"missing_months",
       1,
       miss,
       {0x1.22162ep-4f, 0x1p+0f, 0x1.1aa868p-2f, 0x1.4a0b84p-2f},
       {0x1.5b9544p-5f, 0x1.32bd84p-1f, 0x1.52ae8cp-3f, 0x1.8b761ap-3f},
       {0x1.02c91p+0f, 0x1.78d3ap+2f, 0x1.a3d732p+2f, 0x1.3fa32cp+3f, 0x1.e1471ep+3f,
        0x1.4ca50cp+4f}},
      {"skip_and_missing",
       2,
       miss,
       {0x1.68d554p-16f, 0x1p+0f, 0x1.fef3c8p-5f, 0x1.9daf92p-4f},
       {0x1.36281p-16f, 0x1.b817bep-1f, 0x1.b73132p-5f, 0x1.639612p-4f},
       {0x1.52b42p+0f, 0x1.88d35ep+2f, 0x1.b12564p+2f, 0x1.4b62ecp+3f, 0x1.cf952p+3f,
        0x1.4b7e92p+4f}},
      {"a_month_kept_once",
       1,
       miss,
       {-0x1.66a9c4p-4f, 0x1p+0f, -0x1.baf46p-9f, 0x1.dddb36p-3f},
       {-0x1.39f5c8p-4f, 0x1.c02f72p-1f, -0x1.83beep-9f, 0x1.a24c18p-3f},
       {0x1.7ef394p+0f, 0x1.9b70a4p+2f, 0x1.965e24p+2f, 0x1.4bfb0cp+3f, 0x1.d2d206p+3f,
        0x1.50c21p+4f}},
  };
  return table;
}

class AnomalyWeightsTable : public ::testing::TestWithParam<anomalycase> {};

// A pure seasonal cycle (member 3 of seasonal_cycle_only), and every member
// of a single year, has anomalies of 0 only: its correlation is NaN and it
// weighs 0.0.
TEST_P(AnomalyWeightsTable, WeightsAndMean) {
  const anomalycase &c = GetParam();
  const auto series = anomalyseries(c.name);
  const int nmon = static_cast<int>(series[0].size());
  store s(3, 4);
  for (int j = 1; j <= 4; ++j) {
    s.set(j, 1, series[static_cast<std::size_t>(j - 1)]);
  }
  smoothing::settings settings{0.5f, false, c.missing};
  settings.anomalies = true;
  const result got = run(s, 2, nmon, {1, 2, 3, 4}, c.iopt, &settings);
  expectbits(c.raw, got.raw, "raw");
  expectbits(c.wgt, got.wgt, "wgt");
  expectbits(c.avg, std::vector<float>(got.avg.begin(), got.avg.begin() + 6), "avg");
  // Without anomalies the weights differ; option 0 ignores them.
  smoothing::settings without = settings;
  without.anomalies = false;
  EXPECT_NE(run(s, 2, nmon, {1, 2, 3, 4}, c.iopt, &without).raw, got.raw);
  expectbits(run(s, 2, nmon, {1, 2, 3, 4}, 0, &without).avg,
             run(s, 2, nmon, {1, 2, 3, 4}, 0, &settings).avg, "option 0");
}

INSTANTIATE_TEST_SUITE_P(Anomalies, AnomalyWeightsTable, ::testing::ValuesIn(anomalycases()),
                         [](const auto &tc) { return tc.param.name; });

// A floor on the members: a 3 x 3 neighbourhood with holes at grid points 3
// and 7, the centre 5, and at months 1 to 6 7, 6, 4, 1 (the centre alone)
// and 2 members with a value, then the centre missing. Under option 0, from
// the independent model in smoothing/tests/model/anomalies.py: a month with
// fewer than N members is V, and 1 is the rule without the floor.
TEST(QueensData, MinMembersOnAGridWithHoles) {
  const struct {
    int minmembers;
    std::vector<float> avg;
  } cases[] = {
      {1, {0x1.bb6db8p+1f, 0x1.700002p+1f, 0x1.a8p+1f, 0x1p+3f, 0x1.08p+3f, -0x1.f38p+9f}},
      {2, {0x1.bb6db8p+1f, 0x1.700002p+1f, 0x1.a8p+1f, -0x1.f38p+9f, 0x1.08p+3f, -0x1.f38p+9f}},
      {5, {0x1.bb6db8p+1f, 0x1.700002p+1f, -0x1.f38p+9f, -0x1.f38p+9f, -0x1.f38p+9f, -0x1.f38p+9f}},
      {9, {-0x1.f38p+9f, -0x1.f38p+9f, -0x1.f38p+9f, -0x1.f38p+9f, -0x1.f38p+9f, -0x1.f38p+9f}},
  };
  store s(1, 9);
  const std::vector<std::pair<int, std::vector<float>>> members = {
      {1, {1.5f, 2.25f, miss, miss, miss, 4.0f}},  {2, {3.0f, miss, miss, miss, 7.5f, 1.0f}},
      {4, {0.5f, 1.25f, 2.0f, miss, miss, miss}},  {5, {2.0f, 4.5f, 6.25f, 8.0f, 9.0f, miss}},
      {6, {7.0f, 3.5f, miss, miss, miss, 2.0f}},   {8, {4.25f, 5.0f, 1.75f, miss, miss, miss}},
      {9, {6.0f, 0.75f, 3.25f, miss, miss, 5.5f}},
  };
  for (const auto &[j, months] : members) {
    s.set(j, 1, months);
  }
  for (const auto &c : cases) {
    SCOPED_TRACE(c.minmembers);
    smoothing::settings settings{0.5f, false, miss};
    settings.min_members = c.minmembers;
    const result got = run(s, 5, 6, {1, 2, 4, 5, 6, 8, 9}, 0, &settings);
    expectbits(c.avg, std::vector<float>(got.avg.begin(), got.avg.begin() + 6), "avg");
  }
  // Without a missing-value code no member is missing and the floor does
  // nothing, even above the members there are.
  smoothing::settings floor;
  floor.min_members = 9;
  const result plain = run(s, 5, 6, {1, 2, 4, 5, 6, 8, 9}, 0);
  expectbits(plain.avg, run(s, 5, 6, {1, 2, 4, 5, 6, 8, 9}, 0, &floor).avg, "avg");
  // With one, but nothing missing: 7 members meet a floor of 7, not of 8.
  store full(1, 9);
  for (int j = 1; j <= 9; ++j) {
    full.set(j, 1, {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f});
  }
  smoothing::settings code{0.5f, false, miss};
  code.min_members = 7;
  EXPECT_EQ(run(full, 5, 6, {1, 2, 4, 5, 6, 8, 9}, 1, &code).avg[0], 1.0f);
  code.min_members = 8;
  EXPECT_EQ(run(full, 5, 6, {1, 2, 4, 5, 6, 8, 9}, 1, &code).avg[0], miss);
}

// No months to smooth (in a dialogue, a last year before the first): avg is
// not touched, not even by a floor that every month would fail, and may be
// no array at all.
TEST(QueensData, MinMembersOverNoMonths) {
  store s(1, 2);
  smoothing::settings floor{0.5f, false, miss};
  floor.min_members = 9;
  const int nbr[9] = {1, 2};
  float raw[9] = {};
  float wgt[9] = {};
  for (int nmon : {0, -12}) {
    queensdata(s.mdata.data(), nullptr, 1, nmon, 2, nbr, 1, s.maxyrs, s.maxpts, 9, raw, wgt, floor);
    EXPECT_EQ(raw[0], 1.0f);
  }
}

} // namespace
