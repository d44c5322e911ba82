// Test helper: comparing single-precision results bit for bit.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ios>

namespace smoothing_test {

// Equal bits, or both NaN: the payload of a NaN is the hardware's choice.
inline ::testing::AssertionResult samebits(float expected, float actual) {
  if (std::isnan(expected) ? std::isnan(actual)
                           : std::bit_cast<std::uint32_t>(expected) ==
                                 std::bit_cast<std::uint32_t>(actual)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "expected " << std::hexfloat << expected << ", got " << actual;
}

} // namespace smoothing_test
