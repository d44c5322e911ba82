// gmas sign normalisation and the principal component report.
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "multistat/multistat.h"
#include "multistat/tests/floats.h"
#include "recordio/statements.h"
#include "tests/support/capture.h"
#include "tests/support/files.h"

namespace {

using multistat_test::bits;

// Checks gmas directly on small matrices, and pca through the arrays it leaves and the report it
// writes. gmas turns a column when the squares of its negative entries sum to more than those of
// its positive ones, as in {-0.8, 0.6} with 0.64 against 0.36. run_pca hands pca its own copy of a
// matrix and returns the results with the text caught from unit 6; the file unit case calls pca
// itself. Most numbers are compared by their bits, so a change in the last place fails.
TEST(Gmas, ColumnsTurnTowardsTheirHeavierPositiveSquares) {
  const struct {
    float in[2];
    float out[2];
  } cases[] = {
      {{-0.8f, 0.6f}, {0.8f, -0.6f}},
      {{-0.6f, 0.8f}, {-0.6f, 0.8f}},
      {{0.7071f, -0.7071f}, {0.7071f, -0.7071f}}, // equal weights: unchanged
      {{-0.0f, -1.0f}, {0.0f, 1.0f}},             // -0.0 flips to +0.0
      {{-0.0f, -0.0f}, {-0.0f, -0.0f}},           // -0.0 counts as non-negative
      {{-2.0f, NAN}, {-2.0f, NAN}},               // a NaN makes N NaN, never above P
  };
  std::vector<float> a;
  // Each case becomes one column of a single matrix, so one call must turn some columns and leave
  // their neighbours alone.
  for (const auto &c : cases) a.insert(a.end(), {c.in[0], c.in[1]});
  multistat::gmas(a.data(), 2, static_cast<int>(std::size(cases)), 2);
  for (std::size_t j = 0; j < std::size(cases); ++j) {
    for (std::size_t i = 0; i < 2; ++i) {
      // Compared as bits because == takes -0.0 for 0.0 and never finds a NaN equal to itself.
      EXPECT_EQ(bits(a[i + 2 * j]), bits(cases[j].out[i])) << "a(" << i + 1 << ", " << j + 1 << ")";
    }
  }
}

TEST(Gmas, RowsBelowMAreNeitherSeenNorChanged) {
  // Two columns stored three apart, with m = 2. The first has 1 + 4 = 5 negative against nothing
  // and turns; counting its third row would set 25 against 5 and leave it. The second turns on 16
  // against 9, and its -9 must stay.
  float a[] = {-1, -2, 5, 3, -4, -9};
  multistat::gmas(a, 2, 2, 3);
  const float want[] = {1, 2, 5, -3, 4, -9};
  for (std::size_t i = 0; i < std::size(a); ++i) EXPECT_EQ(bits(a[i]), bits(want[i])) << i;
}

TEST(Gmas, NothingBelowOneRowOrColumn) {
  for (const auto &[m, n] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-1, -1}}) {
    // Both values are negative, so a column wrongly taken as present would turn and show.
    float a[] = {-1, -2};
    multistat::gmas(a, m, n, 2);
    EXPECT_EQ(a[0], -1.0f);
    EXPECT_EQ(a[1], -2.0f);
  }
}

// What pca left in n, z and d, and what unit 6 received.
struct pcarun {
  // pca takes this by reference: it stays the order on success and becomes 0 when the
  // decomposition fails.
  int n;
  // The matrix on entry, overwritten by the eigenvectors, one to a column.
  std::vector<float> z;
  std::vector<float> d;
  std::string out;
};

// pca of the n x n matrix a (by columns) with the report on unit 6.
pcarun run_pca(int n, std::vector<float> a, int iprint) {
  pcarun r{n, std::move(a), std::vector<float>(static_cast<std::size_t>(n)), {}};
  std::vector<float> e(static_cast<std::size_t>(n));
  // r.n is the order that pca may set to 0, while the plain n stays the leading dimension. The
  // workspace e is dropped afterwards.
  r.out = testsupport::capture_stdout(
      [&] { multistat::pca(r.z.data(), r.d.data(), e.data(), r.n, n, iprint, 6); });
  return r;
}

TEST(Pca, HalvesMatrixGetsItsFirstColumnTurned) {
  // Only the lower triangle holds the halves. The zeros above the diagonal must be ignored: the
  // symmetric matrix has eigenvalues 2, 0.5 and 0.5, the triangular one would have 1 three times.
  const pcarun r = run_pca(3, {1.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f}, 0);
  ASSERT_EQ(r.n, 3);
  // Exact single precision results, rounding included: the first is 2 - 2^-21, not 2. The last two
  // eigenvalues agree but for rounding, so the matrix itself does not fix their vectors, and just
  // the first column is compared.
  const float d[] = {0x1.fffff8p+0f, 0x1p-1f, 0x1.fffffp-2f};
  const float z1[] = {0x1.279a74p-1f, 0x1.279a7p-1f, 0x1.279a78p-1f}; // 0.57735026, ...14, ...4
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(bits(r.d[k]), bits(d[k]));
    EXPECT_EQ(bits(r.z[k]), bits(z1[k]));
  }
}

TEST(Pca, ReportSwitchChangesNothingButTheReport) {
  const std::vector<float> a = {1.0f, 0.5f, 0.5f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f};
  const pcarun shown = run_pca(3, a, 1);
  EXPECT_NE(shown.out, "");
  // Zero and a negative switch both mean no report.
  for (int iprint : {0, -1}) {
    const pcarun quiet = run_pca(3, a, iprint);
    EXPECT_EQ(quiet.out, "") << iprint;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(bits(quiet.d[k]), bits(shown.d[k]));
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(bits(quiet.z[k]), bits(shown.z[k]));
  }
}

TEST(Pca, ReportOfOrderTwo) {
  // The symmetric matrix with 2 on the diagonal and 1 beside it: eigenvalues 3 and 1 sum to 4,
  // giving variances 3/4 and 1/4.
  const pcarun r = run_pca(2, {2.0f, 1.0f, 0.0f, 2.0f}, 1);
  EXPECT_EQ(r.out, "\n"
                   "    order   eigenvalue   variance   cumulative\n"
                   "       1       3.0000     0.7500      0.7500\n"
                   "       2       1.0000     0.2500      1.0000\n"
                   "\n"
                   "    column eigenvectors\n"
                   "       1   0.707   0.707\n"
                   "       2   0.707  -0.707\n");
}

// Order 11 on a file unit: every eigenvector row goes on to a continuation
// record with the eleventh value under the first.
TEST(Pca, ReportOfOrderElevenOnAFileUnit) {
  const int n = 11;
  std::vector<float> z(n * n, 0.0f);
  std::vector<float> d(n);
  std::vector<float> e(n);
  // A diagonal of 1 to 11 comes back in descending order, so the ones in the eigenvectors run from
  // the last row up. The sum is 66: the first variance is 11/66 = 0.1667, and 21/66 = 0.3182 has
  // accumulated after two.
  for (int i = 0; i < n; ++i) z[static_cast<std::size_t>(i + i * n)] = static_cast<float>(i + 1);
  testsupport::tempdir dir;
  const std::string file = dir.file("report");
  int order = n;
  ASSERT_EQ(recordio::ioopen(11, file, "UNKNOWN", true), recordio::outcome_done);
  multistat::pca(z.data(), d.data(), e.data(), order, n, 1, 11);
  // Closed before the file is read, since a report this short can still be waiting in the unit's
  // buffer.
  recordio::ioclose(11);
  EXPECT_EQ(order, n);
  EXPECT_EQ(
      testsupport::readfile(file),
      "\n"
      "    order   eigenvalue   variance   cumulative\n"
      "       1      11.0000     0.1667      0.1667\n"
      "       2      10.0000     0.1515      0.3182\n"
      "       3       9.0000     0.1364      0.4545\n"
      "       4       8.0000     0.1212      0.5758\n"
      "       5       7.0000     0.1061      0.6818\n"
      "       6       6.0000     0.0909      0.7727\n"
      "       7       5.0000     0.0758      0.8485\n"
      "       8       4.0000     0.0606      0.9091\n"
      "       9       3.0000     0.0455      0.9545\n"
      "      10       2.0000     0.0303      0.9848\n"
      "      11       1.0000     0.0152      1.0000\n"
      "\n"
      "    column eigenvectors\n"
      "       1   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000\n"
      "           1.000\n"
      "       2   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   1.000\n"
      "           0.000\n"
      "       3   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   1.000   0.000\n"
      "           0.000\n"
      "       4   0.000   0.000   0.000   0.000   0.000   0.000   0.000   1.000   0.000   0.000\n"
      "           0.000\n"
      "       5   0.000   0.000   0.000   0.000   0.000   0.000   1.000   0.000   0.000   0.000\n"
      "           0.000\n"
      "       6   0.000   0.000   0.000   0.000   0.000   1.000   0.000   0.000   0.000   0.000\n"
      "           0.000\n"
      "       7   0.000   0.000   0.000   0.000   1.000   0.000   0.000   0.000   0.000   0.000\n"
      "           0.000\n"
      "       8   0.000   0.000   0.000   1.000   0.000   0.000   0.000   0.000   0.000   0.000\n"
      "           0.000\n"
      "       9   0.000   0.000   1.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000\n"
      "           0.000\n"
      "      10   0.000   1.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000\n"
      "           0.000\n"
      "      11   1.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000   0.000\n"
      "           0.000\n");
}

// The matrix on which htdql gives up: its message, then the two headings
// alone, and the caller's n is 0.
TEST(Pca, FailedDecompositionLeavesOnlyTheHeadings) {
  // Both entries are finite, of the largest power of two a float holds, so the failure does not
  // come from an infinity or NaN in the input.
  const pcarun r = run_pca(2, {0.0f, 0x1p127f, 0.0f, -0x1p127f}, 1);
  EXPECT_EQ(r.n, 0);
  // With the order at 0 neither table has a row.
  EXPECT_EQ(r.out, "0>>sbr htdql: eigenvector computation terminated after 30 iterations\n"
                   "\n"
                   "    order   eigenvalue   variance   cumulative\n"
                   "\n"
                   "    column eigenvectors\n");
}

} // namespace
