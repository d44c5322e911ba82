// Command-line numbers read as the coordinate file reads them, and the texts refused.
#include "driver/listvalue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using driver::listreal;

struct listcase {
  std::string text;
  bool read;
  float v; // when read; else the value must stay as it was
};

constexpr float inf = std::numeric_limits<float>::infinity();
// Differs from every value the table expects, so a refused text that still wrote to its argument
// would show.
constexpr float before = 7.0f;

TEST(ListReal, AsTheCoordinateFileReadsIt) {
  // Only the first value counts: "1 2" gives 1 and "2*0.25" gives 0.25. A null value, as in "," or
  // "2*", is reported as not read, while "1e39", beyond float's range, is read as infinity.
  const listcase cases[] = {
      {"0.5", true, 0.5f},
      {"  1  ", true, 1.0f},
      {"0.1", true, 0.1f},
      {"-999", true, -999.0f},
      {"-0", true, -0.0f},
      {"1e0", true, 1.0f},
      {"2.5E-1", true, 0.25f},
      {"5d-1", true, 0.5f},
      {"+.25", true, 0.25f},
      {"2*0.25", true, 0.25f},
      {"0.5,", true, 0.5f},
      {"1 2", true, 1.0f},
      {"1e39", true, inf},
      {"inf", true, inf},
      {"", false, 0},
      {"   ", false, 0},
      {",", false, 0},
      {"/", false, 0},
      {"2*", false, 0},
      {"abc", false, 0},
      {"0.5x", false, 0},
      {"1..2", false, 0},
  };
  for (const listcase &c : cases) {
    // The quotes keep the empty and the blank texts apart in a failure message.
    SCOPED_TRACE("'" + c.text + "'");
    float v = before;
    EXPECT_EQ(listreal(c.text, v), c.read);
    const float expected = c.read ? c.v : before;
    // Compared as bits because -0.0f == 0.0f: a lost sign in "-0" would otherwise pass.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v), std::bit_cast<std::uint32_t>(expected));
  }
}

// Kept out of the table, whose bit comparison would demand one particular NaN pattern.
TEST(ListReal, NanIsAValue) {
  float v = before;
  EXPECT_TRUE(listreal("nan", v));
  EXPECT_TRUE(std::isnan(v));
}

} // namespace
