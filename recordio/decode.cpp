// The conversions of numeric input fields: integers in four bases and reals.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "recordio/decode.h"
#include "recordio/iocodes.h"
#include "recordio/power10.h"

namespace recordio {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The first position from p on that is not a blank.
std::size_t skip_blanks(std::string_view chars, std::size_t p) {
  while (p < chars.size() && is_blank(chars[p])) ++p;
  return p;
}

// Passes a sign at p; true when it is a minus.
bool take_sign(std::string_view chars, std::size_t &p) {
  if (p == chars.size() || (chars[p] != '+' && chars[p] != '-')) return false;
  return chars[p++] == '-';
}

int digit_value(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// Significant digits that fit an unsigned 64-bit integer whatever they are.
constexpr int max_mantissa_digits = 19;

// An exponent stops growing here: any larger one already saturates.
constexpr std::int64_t exponent_limit = 1'000'000'000;

// Rounding a double to float: from this magnitude on the nearest float is
// infinity (FLT_MAX plus half its ulp rounds to even, upwards).
constexpr double float_overflow = 0x1.ffffffp+127;

// mantissa × 10^e rounded to a 32-bit real: one double multiplication or
// division by the correctly rounded power, then the double rounded to float.
float scaled_real(std::uint64_t mantissa, std::int64_t e) {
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
constexpr auto inverse_power10 = [] {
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
float quotient_real(std::uint64_t m, std::int64_t k) {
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
constexpr std::uint64_t digit_bytes(std::uint64_t x) {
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
  v = ((v & pairs) * (100 + (1000000ULL << 32)) + ((v >> 16) & pairs) * (1 + (10000ULL << 32))) >> 32;
  return static_cast<std::uint32_t>(v);
}

// What the bytes that are not digits must be, by their bitmap, for the
// usual field: a run from byte 0 (blanks, the last of them maybe the sign)
// and at most one byte after the first digit (the point).
struct wordshape {
  bool usual = false;         // the bitmap has that form, with a digit in it
  bool signed_ = false;       // the run is not empty: its last byte may be a sign
  std::int8_t fraction = -1;  // digits after the point; -1: no point
  std::uint8_t signshift = 0; // 8 × the byte of the sign
  std::uint64_t text = 0;     // the blanks and the point at their bytes
  std::uint64_t compare = 0;  // the bytes of text
  std::uint64_t before = 0;   // the bytes before the point, which move up into it
  std::uint64_t after = ~std::uint64_t{0}; // the bytes after the point, which stay
};

constexpr auto wordshapes = [] {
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
bool word_number(std::uint64_t x, const wordshape *&shape, bool &negative, std::uint32_t &digits) {
  const std::uint64_t digit = digit_bytes(x);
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

} // namespace

std::uint64_t field_word(std::string_view chars) {
  std::uint64_t word = ones * ' ';
  std::memcpy(reinterpret_cast<char *>(&word) + (word_field - chars.size()), chars.data(),
              chars.size());
  return word;
}

bool decode_word_integer(std::uint64_t word, std::int32_t &value) {
  const wordshape *shape = nullptr;
  bool negative = false;
  std::uint32_t digits = 0;
  if (!word_number(word, shape, negative, digits) || shape->fraction >= 0) return false;
  value = static_cast<std::int32_t>(negative ? 0u - digits : digits);
  return true;
}

// Eight digits at most: no dropped digit, no exponent, and the value is the
// full rule's (see decode_real).
bool decode_word_real(std::uint64_t word, int d, int scale, float &value) {
  const wordshape *shape = nullptr;
  bool negative = false;
  std::uint32_t digits = 0;
  if (!word_number(word, shape, negative, digits)) return false;
  const std::int64_t e = -std::int64_t{shape->fraction >= 0 ? shape->fraction : d} - scale;
  const float v = e < 0 ? quotient_real(digits, -e) : scaled_real(digits, e);
  // The sign put in without a branch.
  value = std::bit_cast<float>(std::bit_cast<std::uint32_t>(v) ^ (std::uint32_t{negative} << 31));
  return true;
}

int decode_integer(std::string_view chars, int base, bool blankzero, std::int32_t &value) {
  std::size_t p = skip_blanks(chars, 0);
  bool negative = base == 10 && take_sign(chars, p);
  std::uint32_t acc = 0; // wraps: the value is taken modulo 2^32
  auto ubase = static_cast<std::uint32_t>(base);
  for (; p < chars.size(); ++p) {
    char c = chars[p];
    if (is_blank(c)) {
      if (!blankzero) continue;
      c = '0';
    }
    int v = digit_value(c, base);
    if (v < 0) return err_numeric_input;
    acc = acc * ubase + static_cast<std::uint32_t>(v);
  }
  if (negative) acc = 0u - acc;
  value = static_cast<std::int32_t>(acc);
  return io_ok;
}

int decode_real_full(std::string_view chars, int d, int scale, bool blankzero, float &value) {
  std::size_t p = skip_blanks(chars, 0);
  bool negative = take_sign(chars, p);

  // I or N after the sign: infinity or NaN, whatever follows.
  std::size_t first = skip_blanks(chars, p);
  if (first < chars.size()) {
    char c = chars[first];
    if (c == 'I' || c == 'i' || c == 'N' || c == 'n') {
      float v = (c == 'I' || c == 'i') ? std::numeric_limits<float>::infinity()
                                       : std::numeric_limits<float>::quiet_NaN();
      value = negative ? -v : v;
      return io_ok;
    }
  }

  // The digit string is read as mantissa × 10^(dropped - fraction digits).
  std::uint64_t mantissa = 0;
  int kept = 0;
  std::int64_t dropped = 0;  // digits past the 19th
  std::int64_t fraction = 0; // digits after the point
  bool point = false;
  enum { digits, exponent_start, exponent_digits } state = digits;
  bool has_exponent = false;
  bool exponent_negative = false;
  std::int64_t exponent = 0;

  for (; p < chars.size(); ++p) {
    char c = chars[p];
    if (is_blank(c)) {
      if (!blankzero) continue;
      c = '0';
    }
    bool is_digit = c >= '0' && c <= '9';
    if (state == digits) {
      if (is_digit) {
        if (point) ++fraction;
        if (kept < max_mantissa_digits) {
          if (mantissa != 0 || c != '0') {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++kept;
          }
        } else {
          ++dropped;
        }
      } else if (c == '.' && !point) {
        point = true;
      } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') {
        has_exponent = true;
        state = exponent_start;
      } else if (c == '+' || c == '-') {
        has_exponent = true;
        exponent_negative = c == '-';
        state = exponent_digits;
      } else {
        return err_numeric_input;
      }
    } else if (is_digit) {
      if (exponent < exponent_limit) exponent = exponent * 10 + (c - '0');
      state = exponent_digits;
    } else if (state == exponent_start && (c == '+' || c == '-')) {
      exponent_negative = c == '-';
      state = exponent_digits;
    } else {
      return err_numeric_input;
    }
  }

  std::int64_t e = (exponent_negative ? -exponent : exponent) + dropped;
  e -= point ? fraction : d;
  if (!has_exponent) e -= scale;
  float v = scaled_real(mantissa, e);
  value = negative ? -v : v;
  return io_ok;
}

// The usual field, [blanks][sign]digits[.digits] with 1 to 19 digits and
// nothing after them, has no dropped digits, no exponent and no blank that
// the blank mode could change: its digits are the mantissa exactly as the
// full rule takes them, and the value is the same float.
int decode_real(std::string_view chars, int d, int scale, bool blankzero, float &value) {
  std::size_t p = skip_blanks(chars, 0);
  bool negative = take_sign(chars, p);
  std::uint64_t mantissa = 0;
  int digits = 0;
  int point = -1; // digits before the point
  for (; p < chars.size(); ++p) {
    auto v = static_cast<unsigned char>(chars[p] - '0');
    if (v < 10) {
      mantissa = mantissa * 10 + v;
      ++digits;
    } else if (chars[p] == '.' && point < 0) {
      point = digits;
    } else {
      return decode_real_full(chars, d, scale, blankzero, value);
    }
  }
  if (digits == 0 || digits > max_mantissa_digits) {
    return decode_real_full(chars, d, scale, blankzero, value);
  }
  std::int64_t e = -std::int64_t{point >= 0 ? digits - point : d} - scale;
  float v = e < 0 ? quotient_real(mantissa, -e) : scaled_real(mantissa, e);
  value = negative ? -v : v;
  return io_ok;
}

} // namespace recordio
