// Golden cases of the eigen decomposition, bit for bit, and its failure path.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "multistat/multistat.h"
#include "multistat/tests/floats.h"
#include "tests/support/capture.h"

namespace {

using multistat_test::bits;

constexpr float h = 0x1.6a09e6p-1f; // 0.70710677

struct golden {
  const char *name;
  int n;
  std::vector<float> a; // n x n by columns; only the lower triangle counts
  std::vector<float> d; // eigenvalues on return
  std::vector<float> z; // leading columns of z on return
};

const golden goldens[] = {
    {"order1", 1, {0x1.99999ap-4f}, {0x1.99999ap-4f}, {1.0f}},
    {"twobytwo", 2, {2.0f, 1.0f, 0.0f, 2.0f}, {3.0f, 1.0f}, {h, h, h, -h}},
    {"diagonal", 3, {1, 0, 0, 0, 3, 0, 0, 0, 2}, {3, 2, 1}, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
    // Equal eigenvalues: the one at the highest index comes first.
    {"identity", 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0}},
    {"zero", 2, {0, 0, 0, 0}, {0, 0}, {0, 1, 1, 0}},
    {"halves",
     3,
     {1.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f},
     {0x1.fffff8p+0f, 0x1p-1f, 0x1.fffffp-2f},
     {-0x1.279a74p-1f, -0x1.279a7p-1f, -0x1.279a78p-1f}},
};

// The decimals that the golden values stand for.
TEST(HtdqlGolden, LiteralsPrintBackToTheirDecimals) {
  const struct {
    float v;
    const char *text;
  } literals[] = {
      {h, "0.70710677"},
      {0x1.fffff8p+0f, "1.9999995"},
      {0x1.fffffp-2f, "0.49999976"},
      {-0x1.279a74p-1f, "-0.57735026"},
      {-0x1.279a7p-1f, "-0.57735014"},
      {-0x1.279a78p-1f, "-0.5773504"},
  };
  for (const auto &l : literals) EXPECT_EQ(multistat_test::shortest(l.v), l.text);
}

// Runs a golden case with z declared nm = n + pad rows: the upper triangle
// filled with junk and the rows below n with sentinels, none of which may
// change the results or be changed.
void check(const golden &g, int pad) {
  SCOPED_TRACE(std::string(g.name) + " pad " + std::to_string(pad));
  const int n = g.n;
  const int nm = n + pad;
  const float sentinel = -0x1.234568p+100f;
  std::vector<float> z(static_cast<std::size_t>(nm * n), sentinel);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const float junk = (i + j) % 2 == 0 ? NAN : 1e30f;
      z[static_cast<std::size_t>(i + j * nm)] =
          i >= j ? g.a[static_cast<std::size_t>(i + j * n)] : (pad > 0 ? junk : 0.0f);
    }
  }
  std::vector<float> d(static_cast<std::size_t>(n), NAN);
  std::vector<float> e(static_cast<std::size_t>(n), NAN);
  int order = n;

  const std::string out = testsupport::capture_stdout(
      [&] { multistat::htdql(order, nm, d.data(), e.data(), z.data()); });

  EXPECT_EQ(order, n);
  EXPECT_EQ(out, "");
  for (int k = 0; k < n; ++k)
    EXPECT_EQ(bits(d[static_cast<std::size_t>(k)]), bits(g.d[static_cast<std::size_t>(k)]))
        << "d(" << k + 1 << ")";
  for (std::size_t k = 0; k < g.z.size(); ++k) {
    const std::size_t i = k % static_cast<std::size_t>(n);
    const std::size_t j = k / static_cast<std::size_t>(n);
    EXPECT_EQ(bits(z[i + j * static_cast<std::size_t>(nm)]), bits(g.z[k]))
        << "z(" << i + 1 << ", " << j + 1 << ")";
  }
  for (int j = 0; j < n; ++j) {
    for (int i = n; i < nm; ++i) {
      EXPECT_EQ(bits(z[static_cast<std::size_t>(i + j * nm)]), bits(sentinel))
          << "row " << i + 1 << " of column " << j + 1;
    }
  }
}

TEST(HtdqlGolden, BitForBit) {
  for (const golden &g : goldens) check(g, 0);
}

TEST(HtdqlGolden, UpperTriangleAndRowsBelowNIgnored) {
  for (const golden &g : goldens) check(g, 2);
}

TEST(Htdql, OrderBelowOneClearsFirstElementsOnly) {
  for (int n : {0, -3}) {
    float d[] = {5.0f, 6.0f};
    float e[] = {7.0f, 8.0f};
    float z[] = {9.0f};
    int order = n;
    const std::string out =
        testsupport::capture_stdout([&] { multistat::htdql(order, 1, d, e, z); });
    EXPECT_EQ(order, n);
    EXPECT_EQ(out, "");
    EXPECT_EQ(bits(d[0]), bits(0.0f));
    EXPECT_EQ(bits(e[0]), bits(0.0f));
    EXPECT_EQ(d[1], 6.0f);
    EXPECT_EQ(e[1], 8.0f);
    EXPECT_EQ(z[0], 9.0f);
  }
}

// A NaN makes every convergence test false rather than true: the iteration
// ends, the NaN spreads through d and z, and no index past n is touched even
// when the NaN reaches e(n).
TEST(Htdql, NaNFlowsThroughWithoutFailure) {
  const struct {
    int n;
    std::vector<float> a;
  } cases[] = {
      {2, {NAN, 1.0f, 0.0f, 2.0f}},
      {3, {1.0f, NAN, 0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f}},
  };
  for (const auto &c : cases) {
    const int nm = c.n + 1;
    std::vector<float> z(static_cast<std::size_t>(nm * c.n), 4.0f);
    for (int j = 0; j < c.n; ++j) {
      for (int i = 0; i < c.n; ++i) {
        z[static_cast<std::size_t>(i + j * nm)] = c.a[static_cast<std::size_t>(i + j * c.n)];
      }
    }
    std::vector<float> d(static_cast<std::size_t>(c.n));
    std::vector<float> e(static_cast<std::size_t>(c.n));
    int order = c.n;
    const std::string out = testsupport::capture_stdout(
        [&] { multistat::htdql(order, nm, d.data(), e.data(), z.data()); });
    EXPECT_EQ(order, c.n);
    EXPECT_EQ(out, "");
    for (float v : d) EXPECT_TRUE(std::isnan(v));
    for (int j = 0; j < c.n; ++j) {
      for (int i = 0; i < c.n; ++i)
        EXPECT_TRUE(std::isnan(z[static_cast<std::size_t>(i + j * nm)]));
      EXPECT_EQ(z[static_cast<std::size_t>(c.n + j * nm)], 4.0f);
    }
  }
}

// 2·e(1) overflows, so the shift makes p = 0 and each rotation only swaps
// the two diagonal elements: |e(1)| stays 2^127, far above the bound 2^103.
TEST(Htdql, NonConvergenceEndsAfter30Iterations) {
  float z[] = {0.0f, 0x1p127f, 0.0f, -0x1p127f};
  float d[2];
  float e[2];
  int n = 2;
  const std::string out = testsupport::capture_stdout([&] { multistat::htdql(n, 2, d, e, z); });
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, "0>>sbr htdql: eigenvector computation terminated after 30 iterations\n");
}

} // namespace
