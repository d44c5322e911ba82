// Digit generation of real output and its rounding to a field's digit count.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recordio/internal/decimal_digits.h"
#include "recordio/internal/power10.h"

namespace recordio {
namespace {

// The digits that count: the 8 digits without their trailing zeros.
std::string digits_of(const decimal &dec) {
  if (dec.digits == 0) return "";
  std::string s = std::to_string(dec.digits);
  return s.substr(0, s.find_last_not_of('0') + 1);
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
    EXPECT_EQ(std::to_string(dec.digits), c.digits) << std::hex << c.bits;
    EXPECT_EQ(dec.exponent, c.exponent) << std::hex << c.bits;
  }
}

// The rule written out plainly: the exponent from ilogb, the scaling by the
// correctly rounded power, and the digits of the scaled double by long
// multiplication on the significand that frexp and ldexp give.
decimal plain_digits(float x) {
  double v = std::fabs(static_cast<double>(x));
  int s = (std::ilogb(v) * 19728) >> 16;
  auto scaled = [v](int k) { return k > 0 ? v / power10(k) : k < 0 ? v * power10(-k) : v; };
  double y = scaled(s);
  if (y >= 10.0) {
    y /= 10.0;
    ++s;
  }
  if (y < 1.0) y = scaled(--s);
  int e2 = 0;
  auto m = static_cast<std::uint64_t>(std::ldexp(std::frexp(y, &e2), 53));
  int shift = 53 - e2;
  std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
  auto digits = static_cast<std::uint32_t>(m >> shift);
  for (int j = 1; j < real_digits; ++j) {
    m = (m & mask) * 10;
    digits = digits * 10 + static_cast<std::uint32_t>(m >> shift);
  }
  return {digits, s + 1};
}

// Patterns spread over every positive float, each binade's first and last,
// and 0.1, whose scaled value is close to 1.
TEST(DecimalDigits, AsThePlainRuleGives) {
  std::vector<std::uint32_t> patterns{0x3dcccccd};
  for (std::uint32_t p = 1; p < 0x7f800000; p += 1021) patterns.push_back(p);
  for (std::uint32_t e = 1; e < 255; ++e) {
    patterns.push_back(e << 23);
    patterns.push_back((e << 23) - 1);
  }
  for (std::uint32_t p : patterns) {
    decimal got = decimal_digits(std::bit_cast<float>(p));
    decimal want = plain_digits(std::bit_cast<float>(p));
    ASSERT_EQ(got.digits, want.digits) << std::hex << p;
    ASSERT_EQ(got.exponent, want.exponent) << std::hex << p;
  }
}

// The rounding rule on the digits one by one: digit r = min(n + 1, 8)
// decides, becomes 0 and carries into the digits before it.
decimal plain_round(decimal dec, int n) {
  if (dec.digits == 0) return dec;
  if (n < 0) return {0, dec.exponent};
  int digit[real_digits];
  for (int j = real_digits - 1, v = static_cast<int>(dec.digits); j >= 0; --j, v /= 10) digit[j] = v % 10;
  int r = std::min(n + 1, real_digits);
  bool up = digit[r - 1] >= 5;
  for (int j = std::min(n, real_digits); j < real_digits; ++j) digit[j] = 0; // past the nth: zeros
  if (up) {
    digit[r - 1] = 0;
    int j = r - 2;
    while (j >= 0 && digit[j] == 9) digit[j--] = 0;
    if (j >= 0) {
      ++digit[j];
    } else {
      digit[0] = 1;
      ++dec.exponent;
    }
  }
  std::uint32_t v = 0;
  for (int d : digit) v = v * 10 + static_cast<std::uint32_t>(d);
  return {v, dec.exponent};
}

TEST(DecimalDigits, RoundedAsThePlainRuleGives) {
  for (std::uint32_t p = 1; p < 0x7f800000; p += 65521) {
    decimal dec = decimal_digits(std::bit_cast<float>(p));
    for (int n = -1; n <= real_digits + 1; ++n) {
      decimal got = dec;
      decimal_round(got, n);
      decimal want = plain_round(dec, n);
      ASSERT_EQ(got.digits, want.digits) << std::hex << p << std::dec << " n " << n;
      ASSERT_EQ(got.exponent, want.exponent) << std::hex << p << std::dec << " n " << n;
    }
  }
}

// The first n digits as one integer, taken from decimal_round's digits.
std::uint64_t rounded_by_the_rule(float x, int n) {
  decimal dec = decimal_digits(x);
  int exponent = dec.exponent;
  decimal_round(dec, std::clamp(n, -1, real_digits));
  if (dec.digits == 0) return 0;
  // digits × 10^(n - 8), one place more after a carry.
  int places = n - real_digits + (dec.exponent - exponent);
  std::uint64_t v = dec.digits;
  for (; places > 0; --places) v *= 10;
  for (; places < 0; ++places) v /= 10;
  return v;
}

TEST(DecimalDigits, RoundedDigitsAsDecimalRoundLeavesThem) {
  for (std::uint32_t p = 1; p < 0x7f800000; p += 65521) {
    float x = std::bit_cast<float>(p);
    scaledreal sc = decimal_scale(x);
    EXPECT_EQ(sc.exponent, decimal_digits(x).exponent) << std::hex << p;
    for (int n = -1; n <= max_rounded_digits; ++n) {
      ASSERT_EQ(rounded_digits(sc, n), rounded_by_the_rule(x, n))
          << std::hex << p << std::dec << " n " << n;
    }
  }
}

// From the bits as from the scaled value: every pattern on a stride below
// each bound, and the ties of each d (odd multiples of 2^-(d + 1)), which
// are left to the scaled value.
TEST(DecimalDigits, FixedDigitsAsFromTheScaledValue) {
  auto expected = [](float x, int d) -> std::uint64_t {
    if (x == 0.0f) return 0;
    scaledreal sc = decimal_scale(x);
    return rounded_digits(sc, std::max(sc.exponent + d, -1));
  };
  for (int d = 0; d < real_digits; ++d) {
    float bound = static_cast<float>(decimal_units[static_cast<std::size_t>(real_digits - 1 - d)]);
    for (std::uint32_t p = 0; p < std::bit_cast<std::uint32_t>(bound); p += 4093) {
      for (std::uint32_t sign : {0u, 0x80000000u}) {
        float x = std::bit_cast<float>(p | sign);
        std::uint64_t shown = 0;
        if (fixed_digits(x, d, shown)) {
          ASSERT_EQ(shown, expected(x, d)) << std::hex << p << std::dec << " d " << d;
        }
      }
    }
    for (std::uint32_t odd = 1; odd < 100'000; odd += 2) {
      float tie = std::ldexp(static_cast<float>(odd), -(d + 1));
      std::uint64_t shown = 0;
      EXPECT_FALSE(fixed_digits(tie, d, shown)) << tie << " d " << d;
    }
    std::uint64_t shown = 0;
    EXPECT_FALSE(fixed_digits(bound, d, shown)) << "d " << d;
    EXPECT_TRUE(fixed_digits(std::nextafter(bound, 0.0f), d, shown)) << "d " << d;
  }
  std::uint64_t shown = 0;
  EXPECT_FALSE(fixed_digits(1.0f, real_digits, shown));
  EXPECT_FALSE(fixed_digits(1.0f, -1, shown));
}

// The quotient by multiplication at every multiple of the divisor and the
// values on either side of it, up to 2^28.
TEST(DecimalDigits, DropDigitsIsTheQuotient) {
  std::uint32_t divisor = 1;
  for (int k = 0; k <= real_digits; ++k, divisor *= 10) {
    std::uint32_t step = std::max(divisor, 997u);
    for (std::uint32_t v = 0; v < (1u << 28); v += step) {
      for (std::uint32_t u : {v, v + 1, v + divisor - 1}) {
        if (u < (1u << 28)) {
          ASSERT_EQ(drop_digits(u, k), u / divisor) << u << " k " << k;
        }
      }
    }
    ASSERT_EQ(drop_digits((1u << 28) - 1, k), ((1u << 28) - 1) / divisor);
  }
}

TEST(DecimalDigits, ZeroOfEitherSign) {
  for (std::uint32_t bits : {0x00000000u, 0x80000000u}) {
    decimal dec = decimal_digits(std::bit_cast<float>(bits));
    EXPECT_EQ(dec.digits, 0u);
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
