// The decimal digits of a real for output, and their rounding to a field.
#pragma once

#include <array>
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

// v / 10^k for v < 2^28 and k from 0 to 8, as a multiplication and a shift
// without a branch: with l = ceil(log2 10^k) and m = ceil(2^(28 + l) / 10^k),
// floor(v × m / 2^(28 + l)) is the quotient for every v < 2^28 (Granlund
// and Montgomery), and v × m stays below 2^57.
struct digitdrop {
  std::uint64_t multiplier;
  int shift;
};

constexpr auto digit_drops = [] {
  constexpr int value_bits = 28;
  std::array<digitdrop, 9> t{};
  std::uint64_t divisor = 1;
  for (digitdrop &drop : t) {
    int l = 0;
    while ((std::uint64_t{1} << l) < divisor) ++l;
    drop.shift = value_bits + l;
    drop.multiplier = ((std::uint64_t{1} << drop.shift) + divisor - 1) / divisor;
    divisor *= 10;
  }
  return t;
}();

constexpr std::uint32_t drop_digits(std::uint32_t v, int k) {
  const digitdrop &drop = digit_drops[static_cast<std::size_t>(k)];
  return static_cast<std::uint32_t>((v * drop.multiplier) >> drop.shift);
}

// The digits of |x| for a finite x; a negative zero is zero.
decimal decimal_digits(float x);

// Rounds to n significant digits on the truncated expansion: half up, ties
// away from zero, and the 8th digit decides when n is 8 or more. A carry
// out of the first digit raises the exponent; n < 0 shows as zero.
void decimal_round(decimal &dec, int n);

} // namespace recordio
