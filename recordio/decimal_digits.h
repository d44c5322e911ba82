// The decimal digits of a real for output, and their rounding to a field.
#pragma once

#include <cstdint>

namespace recordio {

// Digits generated for a 32-bit real.
constexpr int real_digits = 8;

// |x| = 0.d1 d2 ... d8 × 10^exponent, digits of a nonzero value truncated
// from its scaled expansion and held as the integer d1 d2 ... d8; a zero has
// digits 0 and exponent 0.
struct decimal {
  std::uint32_t digits; // 10^7 to 10^8 - 1 unless the value shows as zero; positions rounded away are 0
  int exponent;         // digits before the point of |x|
};

// v / 10^k for k from 0 to 8: a division by a constant for each k, which
// compiles to a multiplication.
constexpr std::uint32_t drop_digits(std::uint32_t v, int k) {
  switch (k) {
  case 0: return v;
  case 1: return v / 10;
  case 2: return v / 100;
  case 3: return v / 1'000;
  case 4: return v / 10'000;
  case 5: return v / 100'000;
  case 6: return v / 1'000'000;
  case 7: return v / 10'000'000;
  default: return v / 100'000'000;
  }
}

// The digits of |x| for a finite x; a negative zero is zero.
decimal decimal_digits(float x);

// Rounds to n significant digits on the truncated expansion: half up, ties
// away from zero, and the 8th digit decides when n is 8 or more. A carry
// out of the first digit raises the exponent; n < 0 shows as zero.
void decimal_round(decimal &dec, int n);

} // namespace recordio
