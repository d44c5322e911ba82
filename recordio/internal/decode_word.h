// Usual input fields of up to eight characters decoded as one word, and the
// scaling of a decimal integer to a real that every real input shares. Inline:
// the word path runs once per field read.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "recordio/internal/power10.h"

namespace recordio {

// Fields of up to eight characters are also decoded as one word, which looks
// at all of them at once instead of branching on each: character j of an
// n-character field stands in byte 8 - n + j, counted from the least
// significant, and the bytes before it are blanks (as when the 8 bytes that
// end with the field are loaded on a little-endian machine and the bytes
// before the field are replaced).
constexpr std::size_t word_field = 8;

// The parts of the word path and of the scaling.
namespace decoding {

// Rounding a double to float: from this magnitude on the nearest float is
// infinity (FLT_MAX plus half its ulp rounds to even, upwards).
constexpr double float_overflow = 0x1.ffffffp+127;

// mantissa × 10^e rounded to a 32-bit real: one double multiplication or
// division by the correctly rounded power, then the double rounded to float.
inline float scaled_real(std::uint64_t mantissa, std::int64_t e) {
  if (mantissa == 0) return 0.0f;
  auto x = static_cast<double>(mantissa);
  if (e > 0) x *= power10(e);
  else if (e < 0) x /= power10(-e);
  return x >= float_overflow ? std::numeric_limits<float>::infinity() : static_cast<float>(x);
}

// 10^k is exact in a double up to here.
constexpr int max_exact_power10 = 22;

// 1 / 10^k rounded to the nearest double (the compiler rounds the constant
// division correctly), for k up to max_exact_power10.
inline constexpr auto inverse_power10 = [] {
  std::array<double, max_exact_power10 + 1> t{};
  double p = 1.0;
  for (double &inverse : t) {
    inverse = 1.0 / p;
    p *= 10.0;
  }
  return t;
}();

// scaled_real(m, -k) without the division when that is provably the same
// float. With m < 2^53 and 10^k exact, m × (1 / 10^k) in doubles is within
// 2 ulps of the correctly rounded quotient, and a normal double rounds to
// the float whose midpoints lie where its 29 low bits are 2^28 (a quotient
// of such m is never subnormal nor too large as a float). Unless such a
// midpoint lies within 4 ulps of the product, both round to the same float.
inline float quotient_real(std::uint64_t m, std::int64_t k) {
  constexpr std::uint64_t exact_limit = std::uint64_t{1} << 53;
  constexpr std::uint64_t low_mask = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t midpoint = std::uint64_t{1} << 28;
  if (m < exact_limit && k <= max_exact_power10) {
    double q = static_cast<double>(m) * inverse_power10[static_cast<std::size_t>(k)];
    std::uint64_t low = std::bit_cast<std::uint64_t>(q) & low_mask;
    if (low + 4 <= midpoint || low >= midpoint + 4) return static_cast<float>(q);
  }
  return scaled_real(m, -k);
}

static_assert(std::endian::native == std::endian::little,
              "field words put a field's first character in the lower byte");

// A word of eight characters is looked at all at once: which of its bytes
// are digits, gathered into a bitmap of the others, and a table that says,
// for each such bitmap, what the others must be for the usual field.
constexpr std::uint64_t ones = 0x0101010101010101;
constexpr std::uint64_t high = 0x8080808080808080;
constexpr std::uint64_t low4 = 0x0f0f0f0f0f0f0f0f;

// 0x80 in the bytes that are '0' to '9', 0 in the others: at least '0' (no
// borrow: each byte has its high bit set first), at most '9' (a carry into a
// byte only comes from a byte of 0x80 or more, which is no digit, and only
// turns digits into others), and no high bit.
constexpr std::uint64_t digit_marks(std::uint64_t x) {
  return ((x | high) - ones * '0') & ~(x + ones * (0x7f - '9')) & ~x & high;
}

// Bit j set when byte j has 0x80: the high bits multiplied into the top byte.
constexpr unsigned byte_bitmap(std::uint64_t bits80) {
  return static_cast<unsigned>((bits80 * 0x0002040810204081) >> 56);
}

// Eight digit values, the first in the lowest byte, as the decimal integer.
constexpr std::uint32_t eight_digits(std::uint64_t v) {
  constexpr std::uint64_t pairs = 0x000000ff000000ff;
  v = v * 10 + (v >> 8);
  v = ((v & pairs) * (100 + (1000000ULL << 32)) + ((v >> 16) & pairs) * (1 + (10000ULL << 32))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

// What the bytes that are not digits must be, by their bitmap, for the
// usual field: a run from byte 0 (blanks, the last of them maybe the sign)
// and at most one byte after the first digit (the point).
struct wordshape {
  bool usual = false;                      // the bitmap has that form, with a digit in it
  bool signed_ = false;                    // the run is not empty: its last byte may be a sign
  std::int8_t fraction = -1;               // digits after the point; -1: no point
  std::uint8_t signshift = 0;              // 8 × the byte of the sign
  std::uint64_t text = 0;                  // the blanks and the point at their bytes
  std::uint64_t compare = 0;               // the bytes of text
  std::uint64_t before = 0;                // the bytes before the point, which move up into it
  std::uint64_t after = ~std::uint64_t{0}; // the bytes after the point, which stay
};

inline constexpr auto wordshapes = [] {
  std::array<wordshape, 256> table{};
  for (unsigned others = 0; others < table.size(); ++others) {
    wordshape &s = table[others];
    const auto run = static_cast<unsigned>(std::countr_one(others));
    const unsigned rest = others & ~((1u << run) - 1);
    if (run == word_field || (rest & (rest - 1)) != 0) continue;
    s.usual = true;
    s.signed_ = run > 0;
    s.signshift = static_cast<std::uint8_t>(run > 0 ? 8 * (run - 1) : 0);
    for (unsigned b = 0; b + 1 < run; ++b) {
      s.text |= std::uint64_t{' '} << (8 * b);
      s.compare |= std::uint64_t{0xff} << (8 * b);
    }
    if (rest != 0) {
      const auto p = static_cast<unsigned>(std::countr_zero(rest));
      s.fraction = static_cast<std::int8_t>(7 - p);
      s.text |= std::uint64_t{'.'} << (8 * p);
      s.compare |= std::uint64_t{0xff} << (8 * p);
      s.before = (std::uint64_t{1} << (8 * p)) - 1;
      s.after = p == 7 ? 0 : ~std::uint64_t{0} << (8 * p + 8);
    }
  }
  return table;
}();

// The usual field of a word: its shape, whether it is negative, and its
// digits as an integer (the point left out). False for any other field.
// The tests are combined without branches: a sign or a digit count that
// changes from field to field costs no misprediction.
inline bool word_number(std::uint64_t x, const wordshape *&shape, bool &negative,
                        std::uint32_t &digits) {
  const std::uint64_t digit = digit_marks(x);
  const wordshape &s = wordshapes[byte_bitmap(~digit & high)];
  const auto sign = static_cast<unsigned char>(x >> s.signshift);
  const bool ok = s.usual & (((x ^ s.text) & s.compare) == 0) &
                  (!s.signed_ | (sign == ' ') | (sign == '-') | (sign == '+'));
  if (!ok) return false;
  const std::uint64_t v = x & low4 & ((digit >> 7) * 0xff);
  shape = &s;
  negative = s.signed_ & (sign == '-');
  digits = eight_digits((v & s.after) | ((v & s.before) << 8));
  return true;
}

} // namespace decoding

// The usual fields in such a word: blanks, an optional sign, a digit, then
// digits only (an integer) or digits with at most one point (a real). Such a
// field has no blank that the blank mode could change, and its value is the
// one decode_integer and decode_real give. Any other field (a comma, an
// exponent, a tab, a blank after the first digit, a point before it)
// returns false and stores nothing, for the full rules to decide.
inline bool decode_word_integer(std::uint64_t word, std::int32_t &value) {
  const decoding::wordshape *shape = nullptr;
  bool negative = false;
  std::uint32_t digits = 0;
  if (!decoding::word_number(word, shape, negative, digits) || shape->fraction >= 0) return false;
  value = static_cast<std::int32_t>(negative ? 0u - digits : digits);
  return true;
}

// Eight digits at most: no dropped digit, no exponent, and the value is the
// full rule's (see decode_real).
inline bool decode_word_real(std::uint64_t word, int d, int scale, float &value) {
  const decoding::wordshape *shape = nullptr;
  bool negative = false;
  std::uint32_t digits = 0;
  if (!decoding::word_number(word, shape, negative, digits)) return false;
  const std::int64_t e = -std::int64_t{shape->fraction >= 0 ? shape->fraction : d} - scale;
  const float v = e < 0 ? decoding::quotient_real(digits, -e) : decoding::scaled_real(digits, e);
  // The sign put in without a branch.
  value = std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) ^ (std::uint32_t{negative} << 31));
  return true;
}

} // namespace recordio
