// Means, standard deviations and correlations of cross, and mnsd, bit for bit.
#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "multistat/multistat.h"
#include "multistat/tests/floats.h"

namespace {

using multistat_test::bits;

// The expected values follow from the columns (1, 2, 3, 4) and (2, 4, 7, 7), whose squared
// deviations sum to 5 and 18: sd1 is the root of 5 / 4, sd2 the root of 18 / 4 and msd the root of
// 5 / 3. Hex literals fix the exact bits.
constexpr float sd1 = 0x1.1e377ap+0f; // 1.118034
constexpr float sd2 = 0x1.0f876cp+1f; // 2.1213202
// The products of the deviations sum to 9, so this is (9 / 4) / (sd1 sd2).
constexpr float r12 = 0x1.e5b9d2p-1f; // 0.9486833
// sd2 is rounded down, so its square falls just short of 4.5 and the quotient lands one float
// above 1.
constexpr float r22 = 0x1.000002p+0f; // 1.0000001
constexpr float z1 = 0x1.5775c4p+0f;  // 1.3416407
constexpr float z2 = 0x1.c9f25cp-2f;  // 0.4472136
constexpr float z3 = 0x1.6a09e8p+0f;  // 1.4142137
constexpr float z4 = 0x1.e2b7ep-2f;   // 0.47140455
constexpr float z5 = 0x1.e2b7ep-1f;   // 0.9428091
constexpr float msd = 0x1.4a7e9cp+0f; // 1.2909944

TEST(DescriptiveGolden, LiteralsPrintBackToTheirDecimals) {
  const struct {
    float v;
    const char *text;
  } literals[] = {
      {sd1, "1.118034"}, {sd2, "2.1213202"}, {r12, "0.9486833"}, {r22, "1.0000001"},
      {z1, "1.3416407"}, {z2, "0.4472136"},  {z3, "1.4142137"},  {z4, "0.47140455"},
      {z5, "0.9428091"}, {msd, "1.2909944"},
  };
  // The shortest text that reads back as a float belongs to no other float, so a mistyped hex
  // digit above shows here.
  for (const auto &l : literals) EXPECT_EQ(multistat_test::shortest(l.v), l.text);
}

// The columns (1, 2, 3, 4) and (2, 4, 7, 7) with x declared 6 rows and corr
// 3 rows; the rows beyond the data keep their sentinels.
TEST(Cross, FourObservationsOnTwoVariables) {
  const struct {
    // 1 and 3 expect the same data, since a non-zero value other than 2 centres.
    int istd;
    float x[8]; // the data on return, by columns
  } cases[] = {
      {0, {1, 2, 3, 4, 2, 4, 7, 7}},
      {1, {-1.5f, -0.5f, 0.5f, 1.5f, -3, -1, 2, 2}},
      {2, {-z1, -z2, z2, z1, -z3, -z4, z5, z5}},
      {3, {-1.5f, -0.5f, 0.5f, 1.5f, -3, -1, 2, 2}},
  };
  const float sentinel = -0x1.8p+99f;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.istd);
    std::vector<float> x(12, sentinel);
    const float data[] = {1, 2, 3, 4, 2, 4, 7, 7};
    // Column 2 starts at offset 6, the declared row count: k = 5 goes to 1 + 6 = 7, row 2 of
    // column 2.
    for (std::size_t k = 0; k < 8; ++k) x[k % 4 + k / 4 * 6] = data[k];
    float xbar[2];
    float sd[2];
    std::vector<float> corr(6, sentinel);

    multistat::cross(x.data(), 4, 2, xbar, sd, corr.data(), c.istd, 6, 3);

    EXPECT_EQ(bits(xbar[0]), bits(2.5f));
    EXPECT_EQ(bits(xbar[1]), bits(5.0f));
    EXPECT_EQ(bits(sd[0]), bits(sd1));
    EXPECT_EQ(bits(sd[1]), bits(sd2));
    EXPECT_EQ(bits(corr[0]), bits(1.0f));
    EXPECT_EQ(bits(corr[1]), bits(r12));
    // With 3 rows declared, corr(1, 2) sits at offset 3. It matches corr(2, 1) to the bit because
    // the two differ only in the order of their factors.
    EXPECT_EQ(bits(corr[3]), bits(r12));
    EXPECT_EQ(bits(corr[4]), bits(r22));
    EXPECT_EQ(bits(corr[2]), bits(sentinel));
    EXPECT_EQ(bits(corr[5]), bits(sentinel));
    for (std::size_t k = 0; k < 8; ++k) {
      EXPECT_EQ(bits(x[k % 4 + k / 4 * 6]), bits(c.x[k]))
          << "x(" << k % 4 + 1 << ", " << k / 4 + 1 << ")";
    }
    for (std::size_t i : {4u, 5u, 10u, 11u}) EXPECT_EQ(bits(x[i]), bits(sentinel));
  }
}

// A column whose running sums stay exact has sd 0: its row and column of
// corr are 0/0, the other variable's diagonal is still computed.
TEST(Cross, ConstantColumnGivesNaNCorrelations) {
  float x[] = {1, 2, 3, 4, 3, 3, 3, 3};
  float xbar[2];
  float sd[2];
  float corr[4];
  // istd = 2 makes the zero deviation a divisor of the data too, so column 2 of x becomes 0 / 0.
  multistat::cross(x, 4, 2, xbar, sd, corr, 2, 4, 2);
  EXPECT_EQ(bits(sd[1]), bits(0.0f));
  EXPECT_EQ(bits(corr[0]), bits(1.0f));
  EXPECT_TRUE(std::isnan(corr[1]));
  EXPECT_TRUE(std::isnan(corr[2]));
  EXPECT_TRUE(std::isnan(corr[3]));
  for (int i = 4; i < 8; ++i) EXPECT_TRUE(std::isnan(x[i]));
  EXPECT_EQ(bits(x[0]), bits(-z1));
}

TEST(Cross, OneObservation) {
  // With one row the update that starts at i = 2 never runs: corr keeps its zeros, sd is 0, and
  // both the correlations and the standardised data are 0 / 0.
  float x[] = {5, -2};
  float xbar[2];
  float sd[2];
  float corr[4];
  multistat::cross(x, 1, 2, xbar, sd, corr, 2, 1, 2);
  EXPECT_EQ(xbar[0], 5.0f);
  EXPECT_EQ(xbar[1], -2.0f);
  EXPECT_EQ(bits(sd[0]), bits(0.0f));
  EXPECT_EQ(bits(sd[1]), bits(0.0f));
  for (float r : corr) EXPECT_TRUE(std::isnan(r));
  for (float v : x) EXPECT_TRUE(std::isnan(v));
}

TEST(Cross, NoObservations) {
  // n = 0 makes the means 0 / 0 and gives NaN in sd and corr as well. The standardising loop has
  // no rows to visit, so x stays.
  float x[] = {8, 9};
  float xbar[2];
  float sd[2];
  float corr[4];
  multistat::cross(x, 0, 2, xbar, sd, corr, 2, 1, 2);
  for (float v : xbar) EXPECT_TRUE(std::isnan(v));
  for (float v : sd) EXPECT_TRUE(std::isnan(v));
  for (float r : corr) EXPECT_TRUE(std::isnan(r));
  EXPECT_EQ(x[0], 8.0f);
  EXPECT_EQ(x[1], 9.0f);
}

TEST(Mnsd, TwoPassesWithSampleDivisor) {
  const struct {
    std::vector<float> x;
    float xmean;
    float sd;
  } cases[] = {
      {{1, 2, 3, 4}, 2.5f, msd}, {{7}, 7.0f, NAN}, {{}, NAN, -0.0f}, // the square root of 0 / -1
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x.size());
    float xmean = 0.0f;
    float sd = 0.0f;
    multistat::mnsd(c.x.data(), static_cast<int>(c.x.size()), xmean, sd);
    // NaN has many bit patterns, so it is tested with isnan; the other results are compared by
    // bits, which tells -0.0 from 0.0.
    if (std::isnan(c.xmean)) {
      EXPECT_TRUE(std::isnan(xmean));
    } else {
      EXPECT_EQ(bits(xmean), bits(c.xmean));
    }
    if (std::isnan(c.sd)) {
      EXPECT_TRUE(std::isnan(sd));
    } else {
      EXPECT_EQ(bits(sd), bits(c.sd));
    }
  }
}

} // namespace
