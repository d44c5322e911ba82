// The decimal digits of a real for output, and their rounding to a field.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "recordio/internal/power10.h"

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

// |x| scaled into [1, 10) by a power of ten, the double of the digit rule
// held exactly as significand / 2^shift.
struct scaledreal {
  std::uint64_t significand; // 2^52 to 2^53 - 1
  int shift;                 // 49 to 52
  int exponent;              // digits before the point of |x|
};

// The unbiased binary exponent of a normal double.
inline int binary_exponent(double v) {
  return static_cast<int>(std::bit_cast<std::uint64_t>(v) >> 52) - 1023;
}

// |x| × 10^-s in one double operation with a correctly rounded power.
inline double scale_down(double x, int s) {
  if (s > 0) return x / power10(s);
  if (s < 0) return x * power10(-s);
  return x;
}

// The scaled value of a finite nonzero x. Inline: it is taken once per real edited.
inline scaledreal decimal_scale(float x) {
  double v = std::fabs(static_cast<double>(x));

  // Every float is a normal double, so q is read from the exponent field.
  // s approximates floor(q log10 2) from below for q > 0 (19728 / 65536 is
  // just under log10 2), so the scaled value lies in [1, 20).
  int q = binary_exponent(v);
  int s = (q * 19728) >> 16; // arithmetic shift: a floor also for q < 0
  double y = scale_down(v, s);
  if (y >= 10.0) {
    y /= 10.0;
    ++s;
  }
  // For q < 0 the estimate can come out one too high and the value below 1.
  // No float does (every pattern has been checked); should one, it is scaled
  // again from |x| by the next lower power, one rounding as for the others.
  if (y < 1.0) {
    --s;
    y = scale_down(v, s);
  }

  // y = m × 2^(e - 52) exactly, 1 <= y < 10 so e is 0 to 3.
  constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;
  int e = binary_exponent(y);
  std::uint64_t m = (std::bit_cast<std::uint64_t>(y) & fraction_mask) | (fraction_mask + 1);
  return {m, 52 - e, s + 1};
}

// floor(y × p) and floor(y × p + 1/2) for the scaled value y, each from one
// exact integer product of its significand, never from rounded products.
inline std::uint64_t scaled_floor(const scaledreal &sc, std::uint64_t p) {
  auto t = static_cast<unsigned __int128>(sc.significand) * p;
  return static_cast<std::uint64_t>(t >> sc.shift);
}
inline std::uint64_t scaled_round(const scaledreal &sc, std::uint64_t p) {
  auto t =
      static_cast<unsigned __int128>(sc.significand) * p + (std::uint64_t{1} << (sc.shift - 1));
  return static_cast<std::uint64_t>(t >> sc.shift);
}

// The digits of |x| for a finite x; a negative zero is zero.
decimal decimal_digits(float x);

// The most significant digits that rounded_digits gives as one integer.
constexpr int max_rounded_digits = 19;

constexpr auto decimal_units = [] {
  std::array<std::uint64_t, max_rounded_digits + 1> t{};
  std::uint64_t p = 1;
  for (std::uint64_t &u : t) {
    u = p;
    p *= 10;
  }
  return t;
}();

// The first n digits of a scaled value as decimal_round leaves them, as one
// integer: 10^n after a carry out of the first digit, 0 for a value that
// shows as zero (n < 0, or n = 0 and a first digit below 5). Positions after
// the 8th are zeros. For n up to max_rounded_digits.
inline std::uint64_t rounded_digits(const scaledreal &sc, int n) {
  if (n < 0) return 0;
  if (n == 0) return scaled_floor(sc, 1) >= 5 ? 1 : 0;
  if (n < real_digits) {
    // Digit n + 1 is 5 or more exactly when y × 10^(n - 1) has a fraction
    // of a half or more, so rounding that product half up is the rule.
    return scaled_round(sc, decimal_units[static_cast<std::size_t>(n - 1)]);
  }
  // The 8th digit stays as generated when it is 0 to 4.
  std::uint64_t d = scaled_floor(sc, decimal_units[real_digits - 1]);
  std::uint64_t last = d % 10;
  if (last >= 5) d += 10 - last;
  return d * decimal_units[static_cast<std::size_t>(n - real_digits)];
}

// |x| × 10^d rounded as rounded_digits(decimal_scale(x), n) rounds it for a
// field of n = exponent + d <= 7 digits, taken from the bits of x alone, for
// d from 0 to 7 and |x| < 10^(7 - d). The rule's scaled double is |x| / 10^s
// within 2^-52 of it relative, and rounding it to n digits is rounding
// y × 10^(n - 1) = |x| × 10^d half up; |x| × 10^d + 1/2 = m × 10^d × 2^e + 1/2,
// for the float's significand m < 2^24 and e its binary exponent, is a
// multiple of 2^min(e, -1), so it lies an integer or at least 2^e away from
// one, beyond the scaling's error m × 10^d × 2^(e - 52) < 2^e: the floors are
// the same, but for |x| × 10^d a half-integer, where the scaled double's
// rounding decides. False for those ties and for any other x or d.
inline bool fixed_digits(float x, int d, std::uint64_t &shown) {
  constexpr int max_d = real_digits - 1;
  static constexpr float bound[max_d + 1] = {1e7f, 1e6f, 1e5f, 1e4f, 1e3f, 1e2f, 1e1f, 1e0f};
  if (d < 0 || d > max_d || !(std::fabs(x) < bound[d])) return false;
  auto bits = std::bit_cast<std::uint32_t>(x);
  int biased = static_cast<int>((bits >> 23) & 0xff);
  if (biased == 0) { // zero or subnormal: below 10^-37, shows as zero
    shown = 0;
    return true;
  }
  std::uint64_t t = ((bits & 0x7fffffu) | 0x800000u) * decimal_units[static_cast<std::size_t>(d)];
  int e = biased - 150; // |x| = m × 2^e
  if (e >= 0) {
    shown = t << e;
    return true;
  }
  int drop = -e;
  if (drop > 62) { // t < 2^48: far below a half
    shown = 0;
    return true;
  }
  std::uint64_t half = std::uint64_t{1} << (drop - 1);
  if ((t & (2 * half - 1)) == half) return false;
  shown = (t + half) >> drop;
  return true;
}

// By d from 0 to 7, for an F number's digits zero-padded to 8: the bytes of
// its integer digits among them, and the point where it stands in the
// number's last 8 columns (digits 2 to 8 - d, the point, the d of the fraction).
constexpr auto integer_bytes = [] {
  std::array<std::uint64_t, real_digits> t{};
  for (std::size_t d = 0; d < t.size(); ++d) t[d] = ~std::uint64_t{0} >> (8 * d);
  return t;
}();
constexpr auto point_byte = [] {
  std::array<std::uint64_t, real_digits> t{};
  for (std::size_t d = 0; d < t.size(); ++d)
    t[d] = std::uint64_t{'.'} << (8 * (real_digits - 1 - d));
  return t;
}();

// Rounds to n significant digits on the truncated expansion: half up, ties
// away from zero, and the 8th digit decides when n is 8 or more. A carry
// out of the first digit raises the exponent; n < 0 shows as zero.
void decimal_round(decimal &dec, int n);

} // namespace recordio
