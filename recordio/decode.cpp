// The conversions of numeric input fields: integers in four bases and reals.
#include <cstdint>
#include <limits>
#include <string_view>

#include "recordio/internal/decode.h"
#include "recordio/iocodes.h"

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

} // namespace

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
  float v = decoding::scaled_real(mantissa, e);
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
  float v = e < 0 ? decoding::quotient_real(mantissa, -e) : decoding::scaled_real(mantissa, e);
  value = negative ? -v : v;
  return io_ok;
}

} // namespace recordio
