// The weight report's banner and lines, as the console shows them.
#include "driver/weightreport.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/capture.h"

namespace {

using testsupport::capture_stdout;

// Options outside 0 to 2 print the heading alone, so 3 and -1 expect an empty option line. The
// leading newline comes from the slash that opens each option format; the heading's format has
// none.
TEST(WeightReport, BannerOptionLineForKnownOptionsOnly) {
  const std::string heading = "  Grid  Npts  Weights (raw and normalized to sum to one)\n";
  const struct {
    int iopt;
    std::string optionline;
  } banners[] = {
      {0, "\n Weighting option: 0  equal weighting - arithmetic mean\n"},
      {1, "\n Weighting option: 1  by simple correlation with center\n"},
      {2, "\n Weighting option: 2  by correlation squared with center\n"},
      {3, ""},
      {-1, ""},
  };
  for (const auto &b : banners) {
    SCOPED_TRACE(b.iopt);
    EXPECT_EQ(capture_stdout([&] { driver::weightbanner(b.iopt); }), b.optionline + heading);
  }
}

// Only the raw line's format opens with a slash, so a blank line precedes each pair and none
// splits it. After one blank come two five-wide integers, and 15000 fills its field completely.
TEST(WeightReport, RawThenNormalisedLine) {
  const struct {
    int ig;
    int nn;
    // Elements not listed are zero, and nn keeps them off the line: one member prints one weight.
    float raw[9];
    float wgt[9];
    std::string text;
  } cases[] = {
      {1, 1, {1.0f}, {1.0f}, "\n     1    1   1.000\n     1    1   1.000\n"},
      {2, 4, {1.0f, 0.8f, 0.6f, -0.4f}, {0.5f, 0.4f, 0.3f, -0.2f},
       "\n     2    4   1.000   0.800   0.600  -0.400\n"
       "     2    4   0.500   0.400   0.300  -0.200\n"},
      {15000, 9, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0.111f, 0.111f, 0.111f, 0.111f, 0.111f, 0.111f,
                                               0.111f, 0.111f, 0.111f},
       "\n 15000    9   1.000   1.000   1.000   1.000   1.000   1.000   1.000   1.000   1.000\n"
       " 15000    9   0.111   0.111   0.111   0.111   0.111   0.111   0.111   0.111   0.111\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ig);
    EXPECT_EQ(capture_stdout([&] { driver::weightlines(c.ig, c.nn, c.raw, c.wgt); }), c.text);
  }
}

} // namespace
