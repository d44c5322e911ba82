// Digit generation of real output and its rounding to a field's digit count.
#include <bit>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "recordio/decimal_digits.h"

namespace recordio {
namespace {

std::string digits_of(const decimal &dec) {
  std::string s;
  for (int j = 0; j < dec.count; ++j) s += static_cast<char>('0' + dec.digit[j]);
  return s;
}

struct digitcase {
  std::uint32_t bits;
  const char *digits; // the 8 truncated digits
  int exponent;
};

// Expected digits follow the scaling by the correctly rounded 10^s in one
// double operation and the exact truncation of that double.
TEST(DecimalDigits, Truncated) {
  const digitcase cases[] = {
      {0x3f800000, "10000000", 1},   // 1
      {0x41830000, "16374999", 2},   // 16.375: 16.375 / 10 is just below 1.6375
      {0x449a522b, "12345677", 4},   // 1234.5678
      {0x3e000000, "12500000", 0},   // 0.125
      {0x3bc49ba6, "60000000", -2},  // 0.006
      {0x3dcccccd, "10000000", 0},   // 0.1
      {0x3eb33333, "34999999", 0},   // 0.35
      {0x7e967699, "99999996", 38},  // 1e38
      {0x7f7fffff, "34028234", 39},  // largest float
      {0x00000001, "14012984", -44}, // smallest subnormal
      {0x000116c2, "99999461", -40}, // 1e-40
      {0xbf000000, "50000000", 0},   // -0.5: the magnitude
  };
  for (const auto &c : cases) {
    decimal dec = decimal_digits(std::bit_cast<float>(c.bits));
    EXPECT_EQ(digits_of(dec), c.digits) << std::hex << c.bits;
    EXPECT_EQ(dec.exponent, c.exponent) << std::hex << c.bits;
  }
}

TEST(DecimalDigits, ZeroOfEitherSign) {
  for (std::uint32_t bits : {0x00000000u, 0x80000000u}) {
    decimal dec = decimal_digits(std::bit_cast<float>(bits));
    EXPECT_EQ(dec.count, 0);
    EXPECT_EQ(dec.exponent, 0);
  }
}

struct roundcase {
  std::uint32_t bits;
  int n;
  const char *digits; // the digits that count after rounding
  int exponent;
};

TEST(DecimalDigits, Rounding) {
  const roundcase cases[] = {
      {0x3e000000, 2, "13", 0},        // 0.125 to 2: the tie goes up
      {0x41830000, 4, "1637", 2},      // 16.375: the truncated expansion decides
      {0x449a522b, 8, "1234568", 4},   // 8th digit 7 becomes 0, the 7th goes up
      {0x449a522b, 20, "1234568", 4},  // 8 or more act alike
      {0x449a5225, 8, "1234567", 4},   // 1234.567: 8th digit 0 stays
      {0x3bc49ba6, 0, "1", -1},        // 0.006 under f4.2: the single digit 1
      {0x3b03126f, 0, "", -2},         // 0.002 under f4.2 shows as zero
      {0x3f800000, -1, "", 1},         // n < 0 shows as zero
      {0x411fff97, 3, "1", 2},         // 9.9999: the carry leaves the first digit
      {0x4479fd71, 4, "1", 4},         // 999.96
      {0x3eb33333, 1, "3", 0},         // 0.35 truncates to 0.34999999
      {0x3fb9999a, 2, "15", 1},        // 1.45 truncates to 1.4500000
      {0x40200000, 1, "3", 1},         // 2.5
      {0x7f7fffff, 1, "3", 39},
      {0x7f7fffff, 2, "34", 39},
  };
  for (const auto &c : cases) {
    decimal dec = decimal_digits(std::bit_cast<float>(c.bits));
    decimal_round(dec, c.n);
    EXPECT_EQ(digits_of(dec), c.digits) << std::hex << c.bits << " n " << std::dec << c.n;
    EXPECT_EQ(dec.exponent, c.exponent) << std::hex << c.bits << " n " << std::dec << c.n;
  }
}

} // namespace
} // namespace recordio
