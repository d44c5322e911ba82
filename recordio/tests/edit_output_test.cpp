// Output editing: every field is followed by ';' so blanks and asterisks show.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recordio/internal/edit.h"
#include "recordio/iocodes.h"
#include "recordio/testing/editdesc.h"

namespace recordio {
namespace {

using recordio_test::desc;
using recordio_test::plus;
using recordio_test::scale;

fmtitem dform(fmtitem it) {
  it.dexp = true;
  return it;
}

// Lets a row give its value as a float literal while the table stores patterns, next to NaNs and
// subnormals that are given directly in hex.
constexpr std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// Just the sign bit, so it also serves as the mask that makes a pattern negative in the shortcut
// tests.
constexpr std::uint32_t negative_zero = 0x80000000;
constexpr std::uint32_t quiet_nan = 0x7fc00000;
// Differs from quiet_nan in the sign bit alone, which the output shows as "-NaN".
constexpr std::uint32_t negative_nan = 0xffc00000;
constexpr std::uint32_t infinity = 0x7f800000;
constexpr std::uint32_t negative_infinity = 0xff800000;

// The field written for `it`, then the sentinel.
std::string written(const fmtitem &d, const ioitem &it, editmodes modes = {}, int *code = nullptr) {
  record rec;
  record_begin_output(rec);
  rec.modes = modes;
  // The code is handed out through a pointer so that callers interested in the text alone can
  // leave it out.
  int c = editout(rec, d, it);
  if (code != nullptr) *code = c;
  // Put at the position editout left. It keeps trailing blanks visible, and a lone ";" means that
  // nothing was written.
  record_put(rec, ";");
  return std::string(record_text(rec));
}

// The value is a pattern, so a row can hold a NaN, a negative zero or a subnormal; `expected`
// includes the sentinel.
struct realcase {
  fmtitem desc;
  editmodes modes;
  std::uint32_t bits;
  std::string expected;
};

void check(const std::vector<realcase> &cases) {
  for (const auto &c : cases) {
    float v = std::bit_cast<float>(c.bits);
    // Starts as a value that fails the check below, so the 0 has to come from editout.
    int code = -1;
    EXPECT_EQ(written(c.desc, item(v), c.modes, &code), c.expected)
        << std::hexfloat << v << " w " << c.desc.w << " d " << c.desc.d;
    // A value too wide for its field is not an error: the asterisks come with code 0.
    EXPECT_EQ(code, 0);
  }
}

// The 0 before the point is optional and goes first when space is short: 0.5 is "0.50" in four
// columns and ".50" in three, and -0.5 in three columns is all asterisks. A negative value that
// rounds to zero loses its minus, though plus mode still writes "+0.00".
TEST(EditOutput, Fixed) {
  // At most seven significant digits appear, then zeros: 1234.5678 under F12.4 ends in 5680. Ties
  // do not all go one way: 0.125 gives 0.13 but 16.375 gives 16.37, where rounding to even would
  // give 0.12 and 16.38. A library conversion is therefore no drop-in replacement. Scale factor k
  // multiplies by 10^k, so 1.5 with k = 2 prints 150.00.
  check({
      {desc(fmtop::F, 7, 2), {}, bits(1234.567f), "1234.57;"},
      {desc(fmtop::F, 7, 2), {}, bits(12345.67f), "*******;"},
      {desc(fmtop::F, 7, 2), {}, bits(-0.5f), "  -0.50;"},
      {desc(fmtop::F, 4, 2), {}, bits(0.5f), "0.50;"},
      {desc(fmtop::F, 3, 2), {}, bits(0.5f), ".50;"},
      {desc(fmtop::F, 4, 2), {}, bits(-0.5f), "-.50;"},
      {desc(fmtop::F, 3, 2), {}, bits(-0.5f), "***;"},
      {desc(fmtop::F, 12, 4), {}, bits(1234.5678f), "   1234.5680;"},
      {desc(fmtop::F, 5, 2), {}, bits(0.125f), " 0.13;"},
      {desc(fmtop::F, 4, 2), {}, bits(0.006f), "0.01;"},
      {desc(fmtop::F, 4, 2), {}, bits(0.004f), "0.00;"},
      {desc(fmtop::F, 7, 2), {}, bits(16.375f), "  16.37;"},
      {desc(fmtop::F, 7, 2), {}, bits(-0.001f), "   0.00;"},
      {desc(fmtop::F, 6, 2), {}, negative_zero, "  0.00;"},
      {desc(fmtop::F, 6, 2), {}, 0, "  0.00;"},
      {desc(fmtop::F, 10, 3), {}, 0x00000001, "     0.000;"},
      {desc(fmtop::F, 45, 1), {}, bits(1e38f), "    100000000000000000000000000000000000000.0;"},
      {desc(fmtop::F), {}, bits(3.7f), "       3.700000;"},
      // d = 0.
      {desc(fmtop::F, 5, 0), {}, 0, "   0.;"},
      {desc(fmtop::F, 1, 0), {}, bits(0.3f), ".;"},
      {desc(fmtop::F, 2, 0), {}, bits(-0.3f), "0.;"},
      {desc(fmtop::F, 5, 0), {}, bits(3.7f), "   4.;"},
      {desc(fmtop::F, 2, 0), {}, bits(-3.7f), "**;"},
      {desc(fmtop::F, 2, 0), {}, bits(0.5f), "1.;"},
      // Ties and the truncated expansion.
      {desc(fmtop::F, 3, 0), {}, bits(2.5f), " 3.;"},
      {desc(fmtop::F, 4, 0), {}, bits(-2.5f), " -3.;"},
      {desc(fmtop::F, 4, 1), {}, bits(0.35f), " 0.3;"},
      {desc(fmtop::F, 4, 1), {}, bits(1.45f), " 1.5;"},
      {desc(fmtop::F, 10, 7), {}, 0x3f9e0652, " 1.2345680;"}, // 1.23456788...: 8th digit 8
      {desc(fmtop::F, 12, 9), {}, bits(1.5f), " 1.500000000;"},
      // F0.d: the smallest width, no 0 before the point.
      {desc(fmtop::F, 0, 2), {}, bits(0.5f), ".50;"},
      {desc(fmtop::F, 0, 2), {}, bits(-0.001f), ".00;"},
      {desc(fmtop::F, 0, 0), {}, 0, "0.;"},
      {desc(fmtop::F, 0, 3), {}, bits(-12.5f), "-12.500;"},
      {desc(fmtop::F, 0, 1), {}, bits(1e10f), "10000000000.0;"},
      // Sign mode and scale factor.
      {desc(fmtop::F, 6, 2), plus(), bits(1.5f), " +1.50;"},
      {desc(fmtop::F, 6, 2), plus(), 0, " +0.00;"},
      {desc(fmtop::F, 6, 2), plus(), bits(-0.001f), " +0.00;"},
      {desc(fmtop::F, 4, 2), plus(), bits(0.5f), "+.50;"},
      {desc(fmtop::F, 8, 2), scale(2), bits(1.5f), "  150.00;"},
      {desc(fmtop::F, 8, 2), scale(-1), bits(1.5f), "    0.15;"},
      {desc(fmtop::F, 8, 2), scale(-3), bits(1.5f), "    0.00;"},
      {desc(fmtop::F, 8, 2), scale(2), 0, "    0.00;"},
  });
}

// With scale factor k > 0 there are k digits before the point and d - k + 1 after, and the
// exponent drops by k: for d = 4 and k = 2, 1234.567 is 12.346E+02. With k < 0, -k zeros follow
// the point. The rows with k = 6 and k = -4 mark the limits for d = 4, where the field turns to
// asterisks.
TEST(EditOutput, Exponent) {
  // 1e38 is 0.1E+39, and scale -65 raises the exponent to 39 + 65 = 104. Three exponent digits
  // without a stated width push out the letter, so the field ends in "+104". The 70 decimals are
  // the 65 zeros and "10000".
  std::string bare = "    0." + std::string(65, '0') + "10000+104;";
  // A stated exponent width is a hard limit: 1e12 is 0.100E+13, which does not fit one exponent
  // digit. Rounding may carry into the exponent, as when 9.9996 becomes 0.100E+02. A width of 0
  // falls back to E15.6 and ignores the given d.
  check({
      {desc(fmtop::E, 12, 4), {}, bits(1234.567f), "  0.1235E+04;"},
      {desc(fmtop::E, 12, 4), scale(1), bits(1234.567f), "  1.2346E+03;"},
      {desc(fmtop::E, 12, 4), scale(-1), bits(1234.567f), "  0.0123E+05;"},
      {desc(fmtop::E, 12, 4), scale(2), bits(1234.567f), "  12.346E+02;"},
      {desc(fmtop::E, 12, 4), scale(5), bits(1234.567f), "  12346.E-01;"},
      {desc(fmtop::E, 12, 4), scale(6), bits(1234.567f), "************;"},
      {desc(fmtop::E, 12, 4), scale(-4), bits(1234.567f), "************;"},
      {desc(fmtop::E, 12, 4), {}, bits(-1234.567f), " -0.1235E+04;"},
      {desc(fmtop::E), {}, bits(1.5f), "   0.150000E+01;"},
      {desc(fmtop::E, 0, 2), {}, bits(1.5f), "   0.150000E+01;"},
      {desc(fmtop::E, 9, 2), {}, bits(0.5f), " 0.50E+00;"},
      {desc(fmtop::E, 8, 2), {}, bits(0.5f), "0.50E+00;"},
      {desc(fmtop::E, 7, 2), {}, bits(0.5f), ".50E+00;"},
      {desc(fmtop::E, 6, 2), {}, bits(0.5f), "******;"},
      {desc(fmtop::E, 8, 2), {}, bits(-0.5f), "-.50E+00;"},
      {desc(fmtop::E, 9, 2), plus(), bits(0.5f), "+0.50E+00;"},
      {desc(fmtop::E, 10, 3), {}, 0, " 0.000E+00;"},
      {desc(fmtop::E, 10, 3), {}, negative_zero, " 0.000E+00;"},
      {desc(fmtop::E, 12, 4), scale(2), 0, "  00.000E+00;"},
      {desc(fmtop::E, 12, 4), {}, bits(1e-40f), "  0.1000E-39;"},
      {desc(fmtop::E, 12, 4), {}, 0x7f7fffff, "  0.3403E+39;"},
      {desc(fmtop::E, 10, 3), {}, bits(9.9996f), " 0.100E+02;"},
      // Exponent widths.
      {desc(fmtop::E, 12, 4, 3), {}, bits(1.5f), " 0.1500E+001;"},
      {desc(fmtop::E, 10, 3, 1), {}, bits(1.5f), "  0.150E+1;"},
      {desc(fmtop::E, 10, 3, 1), {}, bits(1e12f), "**********;"},
      {desc(fmtop::E, 80, 70), scale(-65), bits(1e38f), bare},
      {desc(fmtop::E, 80, 70, 3), scale(-65), bits(1e38f),
       "   0." + std::string(65, '0') + "10000E+104;"},
      // Exponent letters.
      {desc(fmtop::D, 10, 3), {}, bits(1.5f), " 0.150D+01;"},
      {dform(desc(fmtop::E, 10, 3)), {}, bits(1.5f), " 0.150D+01;"},
      {desc(fmtop::Qreal, 10, 3), {}, bits(1.5f), " 0.150Q+01;"},
  });
}

// Both forms ignore the scale factor. ES puts one digit before the point, EN one to three with an
// exponent divisible by 3.
TEST(EditOutput, ScientificAndEngineering) {
  // The exponent is settled after rounding: 999.96 under EN10.1 becomes 1.0E+03, not 1000.0E+00.
  // The digit before the point cannot be dropped, so -1.5 needs 9 columns under ES with d = 2, and
  // 8 give asterisks.
  check({
      {desc(fmtop::ES, 12, 4), {}, bits(1234.567f), "  1.2346E+03;"},
      {desc(fmtop::ES, 12, 4), scale(2), bits(1234.567f), "  1.2346E+03;"},
      {desc(fmtop::ES, 11, 4), {}, bits(-1234.567f), "-1.2346E+03;"},
      {desc(fmtop::ES, 10, 3), {}, 0, " 0.000E+00;"},
      {desc(fmtop::ES, 8, 2), {}, bits(9.9999f), "1.00E+01;"},
      {desc(fmtop::ES, 9, 2), {}, bits(-1.5f), "-1.50E+00;"},
      {desc(fmtop::ES, 8, 2), {}, bits(-1.5f), "********;"},
      {desc(fmtop::ES, 10, 3), {}, 0x00000001, " 1.401E-45;"},
      {dform(desc(fmtop::ES, 10, 3)), {}, bits(1.5f), " 1.500D+00;"},
      {desc(fmtop::EN, 12, 3), {}, bits(1234.567f), "   1.235E+03;"},
      {desc(fmtop::EN, 12, 3), {}, bits(12345.67f), "  12.346E+03;"},
      {desc(fmtop::EN, 12, 3), {}, bits(123456.7f), " 123.457E+03;"},
      {desc(fmtop::EN, 12, 3), {}, bits(0.012345f), "  12.345E-03;"},
      {desc(fmtop::EN, 12, 3), scale(1), bits(0.012345f), "  12.345E-03;"},
      {desc(fmtop::EN, 10, 1), {}, bits(999.96f), "   1.0E+03;"},
      {desc(fmtop::EN, 10, 3), {}, 0, " 0.000E+00;"},
      {desc(fmtop::EN, 10, 3), {}, 0x00000001, " 1.401E-45;"},
  });
}

// A value whose rounded size lies from 0.1 up to but not including 10^d is written in F style with
// d significant digits, and blanks stand where the exponent would be: four, or e + 2 when an
// exponent width e is given. Other nonzero values take the E form.
TEST(EditOutput, General) {
  // The choice follows the rounded value: with d = 3, 0.09999 becomes 0.100 and stays in F style,
  // while -999.6 becomes -1000 and moves to E. The scale factor acts in the E form alone: under
  // scale(2) 12345.67 prints 12.346E+03, but 1.5 prints unchanged. Zero takes the F style with d
  // decimals.
  check({
      {desc(fmtop::G, 12, 4), {}, bits(1234.567f), "   1235.    ;"},
      {desc(fmtop::G, 12, 4), {}, bits(12345.67f), "  0.1235E+05;"},
      {desc(fmtop::G, 12, 4), {}, bits(0.05f), "  0.5000E-01;"},
      {desc(fmtop::G, 12, 4), {}, bits(0.1f), "  0.1000    ;"},
      {desc(fmtop::G, 10, 3), {}, 0, " 0.000    ;"},
      {desc(fmtop::G, 10, 3), {}, negative_zero, " 0.000    ;"},
      {desc(fmtop::G, 10, 3), {}, bits(9.9996f), "  10.0    ;"},
      {desc(fmtop::G, 10, 3), {}, bits(0.09999f), " 0.100    ;"},
      {desc(fmtop::G, 10, 3), {}, bits(-999.6f), "-0.100E+04;"},
      {desc(fmtop::G, 12, 4), scale(2), bits(12345.67f), "  12.346E+03;"},
      {desc(fmtop::G, 12, 4), scale(2), bits(1.5f), "   1.500    ;"},
      {desc(fmtop::G, 6, 1), {}, bits(1.5f), "2.    ;"},
      {desc(fmtop::G, 5, 1), {}, bits(1.5f), "*****;"},
      {desc(fmtop::G, 10, 0), {}, bits(3.0f), "**********;"},
      {desc(fmtop::G, 10, 0), {}, 0, "    0.    ;"},
      // d = 0 rounds to one digit as E does: 0.05 <= |x| < 0.5 lies in
      // [0.1, 1) after it and shows as zero; the rest has no digit to show.
      {desc(fmtop::G, 12, 0), {}, 0, "      0.    ;"},
      {desc(fmtop::G, 12, 0), {}, bits(0.07f), "      0.    ;"},
      {desc(fmtop::G, 12, 0), {}, bits(0.3f), "      0.    ;"},
      {desc(fmtop::G, 12, 0), {}, bits(0.45f), "      0.    ;"},
      {desc(fmtop::G, 12, 0), {}, bits(0.1f), "      0.    ;"},
      {desc(fmtop::G, 12, 0), {}, bits(-0.07f), "      0.    ;"},
      {desc(fmtop::G, 12, 0), {}, bits(-0.3f), "      0.    ;"},
      {desc(fmtop::G, 12, 0), {}, bits(0.03f), "************;"},
      {desc(fmtop::G, 12, 0), {}, bits(0.5f), "************;"},
      {desc(fmtop::G, 12, 0), {}, bits(-0.5f), "************;"},
      {desc(fmtop::G, 12, 0), {}, bits(5.0f), "************;"},
      {desc(fmtop::G, 12, 3, 3), {}, bits(1.5f), "   1.50     ;"},
      {desc(fmtop::G), {}, bits(1.5f), "    1.50000    ;"},
      {dform(desc(fmtop::G, 12, 4)), {}, bits(12345.67f), "  0.1235D+05;"},
  });
}

// These need three columns, or four with a sign; d plays no part. The sign is never dropped to
// make the text fit, so +INF in three columns is asterisks, and a NaN shows the sign of its bit
// pattern.
TEST(EditOutput, NanAndInfinity) {
  check({
      {desc(fmtop::F, 8, 3), {}, quiet_nan, "     NaN;"},
      {desc(fmtop::F, 8, 3), {}, negative_infinity, "    -INF;"},
      {desc(fmtop::F, 8, 3), {}, infinity, "     INF;"},
      {desc(fmtop::F, 8, 3), plus(), infinity, "    +INF;"},
      {desc(fmtop::F, 8, 3), plus(), quiet_nan, "    +NaN;"},
      {desc(fmtop::F, 3, 1), {}, quiet_nan, "NaN;"},
      {desc(fmtop::F, 2, 1), {}, quiet_nan, "**;"},
      {desc(fmtop::F, 3, 1), {}, negative_infinity, "***;"},
      {desc(fmtop::F, 4, 1), {}, negative_infinity, "-INF;"},
      {desc(fmtop::F, 3, 1), plus(), infinity, "***;"},
      {desc(fmtop::F, 0, 1), {}, quiet_nan, "NaN;"},
      {desc(fmtop::F, 0, 1), plus(), infinity, "+INF;"},
      {desc(fmtop::E, 10, 3), {}, negative_nan, "      -NaN;"},
      {desc(fmtop::ES, 6, 1), {}, infinity, "   INF;"},
      {desc(fmtop::EN, 6, 1), {}, negative_infinity, "  -INF;"},
      {desc(fmtop::G, 12, 4), {}, quiet_nan, "         NaN;"},
      {desc(fmtop::D, 4, 1), {}, infinity, " INF;"},
  });
}

struct integercase {
  // For the integer descriptors d holds m, the least number of digits; the failure message below
  // prints it as such.
  fmtitem desc;
  editmodes modes;
  std::int32_t value;
  std::string expected;
};

TEST(EditOutput, Integers) {
  // With m = 0 a zero has no digits, so the field is blank, without a plus even in plus mode; I0.0
  // still writes one blank. The smallest integer needs 11 columns, and 10 give asterisks.
  const integercase cases[] = {
      {desc(fmtop::I, 5), {}, 3, "    3;"},
      {desc(fmtop::I, 2), {}, -12, "**;"},
      {desc(fmtop::I, 3), {}, -12, "-12;"},
      {desc(fmtop::I, 5, 0), {}, 0, "     ;"},
      {desc(fmtop::I, 5, 0), plus(), 0, "     ;"},
      {desc(fmtop::I, 5, 0), {}, 7, "    7;"},
      {desc(fmtop::I, 0), {}, -123, "-123;"},
      {desc(fmtop::I, 0, 0), {}, 0, " ;"},
      {desc(fmtop::I, 5, 3), {}, 7, "  007;"},
      {desc(fmtop::I, 0, 3), {}, -7, "-007;"},
      {desc(fmtop::I, 3, 3), {}, 1000, "***;"},
      {desc(fmtop::I, 3), plus(), 0, " +0;"},
      {desc(fmtop::I, 3), plus(), 5, " +5;"},
      {desc(fmtop::I, 11), {}, std::numeric_limits<std::int32_t>::min(), "-2147483648;"},
      {desc(fmtop::I, 10), {}, std::numeric_limits<std::int32_t>::min(), "**********;"},
      {desc(fmtop::I), {}, 42, "          42;"},
      {desc(fmtop::I, 40, 3), {}, -7, std::string(36, ' ') + "-007;"},
      {desc(fmtop::Z, 8), {}, -1, "ffffffff;"},
      {desc(fmtop::Z, 0), {}, 255, "ff;"},
      {desc(fmtop::Z, 4, 3), {}, 10, " 00a;"},
      {desc(fmtop::Z), {}, -1, "    ffffffff;"},
      {desc(fmtop::Z, 3, 0), {}, 0, "   ;"},
      {desc(fmtop::Z, 7), {}, -1, "*******;"},
      {desc(fmtop::B, 0), {}, 5, "101;"},
      {desc(fmtop::B, 4), plus(), 5, " 101;"},
      {desc(fmtop::B, 0), {}, 0, "0;"},
      {desc(fmtop::B, 32),
       {},
       std::numeric_limits<std::int32_t>::min(),
       "1" + std::string(31, '0') + ";"},
      {desc(fmtop::O, 0), {}, -1, "37777777777;"},
      {desc(fmtop::O, 4), {}, 8, "  10;"},
      // G on an integer is Iw with m = 1.
      {desc(fmtop::G, 6, 2), {}, 42, "    42;"},
      {desc(fmtop::G, 6, 0), {}, 0, "     0;"},
      {desc(fmtop::G, 0), {}, -42, "-42;"},
      {desc(fmtop::G), {}, 42, "          42;"},
  };
  for (const auto &c : cases) {
    int code = -1;
    EXPECT_EQ(written(c.desc, item(c.value), c.modes, &code), c.expected)
        << c.value << " w " << c.desc.w << " m " << c.desc.d;
    EXPECT_EQ(code, 0);
  }
}

// I by the rule written out plainly: at least m digits, the sign, blanks on
// the left; w asterisks when too wide; w blanks (1 for I0) for 0 with m = 0.
std::string plain_integer(std::int32_t v, int w, int m, bool plus) {
  // Widened before the negation, because the magnitude of the smallest 32-bit integer, 2147483648,
  // does not fit in 32 signed bits.
  std::int64_t magnitude = v < 0 ? -std::int64_t{v} : v;
  // Comes before the sign is added, so plus mode cannot put a "+" into the blank field.
  if (magnitude == 0 && m == 0) return std::string(static_cast<std::size_t>(w == 0 ? 1 : w), ' ');
  std::string digits = std::to_string(magnitude);
  // The test also guards the unsigned subtraction, which would wrap if there were more than m
  // digits.
  if (std::ssize(digits) < m) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  // Added after the zeros, so the sign does not count toward m. Zero takes a "+" in plus mode.
  std::string text = (v < 0 ? "-" : plus ? "+" : "") + digits;
  if (w == 0) return text;
  if (std::ssize(text) > w) return std::string(static_cast<std::size_t>(w), '*');
  // The text is at most w long by now, so the subtraction cannot wrap.
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

// Every width up to 14 and m up to 10 (or none), in both sign modes, for the
// values where the digit count changes and a spread of others.
TEST(EditOutput, IntegersAsThePlainRuleGives) {
  std::vector<std::int32_t> values{std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max()};
  // For each power of ten the values just below, at and just above it are taken with both signs;
  // 999 to 1000 is where a field grows by a column. The largest, 1000000001, still fits the item.
  for (std::int64_t p = 1; p <= 1'000'000'000; p *= 10) {
    for (std::int64_t v : {p - 1, p, p + 1, -p + 1, -p, -p - 1})
      values.push_back(static_cast<std::int32_t>(v));
  }
  // The counter has 64 bits because the last step goes past the largest 32-bit value, which a
  // 32-bit counter could not hold. The step gives 89 values over the whole range.
  for (std::int64_t v = std::numeric_limits<std::int32_t>::min();
       v <= std::numeric_limits<std::int32_t>::max(); v += 48'271'007) {
    values.push_back(static_cast<std::int32_t>(v));
  }
  for (int w = 0; w <= 14; ++w) {
    // Starting at `absent` covers Iw without m as well.
    for (int m = absent; m <= 10; ++m) {
      for (bool sign : {false, true}) {
        for (std::int32_t v : values) {
          editmodes modes;
          modes.plus = sign;
          // Without m the plain rule is given m = 1, since Iw writes a zero as "0" and not as
          // blanks.
          ASSERT_EQ(written(desc(fmtop::I, w, m), item(v), modes),
                    plain_integer(v, w, m == absent ? 1 : m, sign) + ";")
              << v << " w " << w << " m " << m << " plus " << sign;
        }
      }
    }
  }
}

// A narrow field keeps the first w characters, the opposite of input, which keeps the last ones of
// a wide field. A wide field puts its blanks on the left. With no width, or 0, the field is as
// long as the item.
TEST(EditOutput, Characters) {
  // There is no terminating null; the length passed to item() is what bounds the text.
  const char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(written(desc(fmtop::A, 2), item(abc, 3)), "ab;");
  EXPECT_EQ(written(desc(fmtop::A, 5), item(abc, 3)), "  abc;");
  EXPECT_EQ(written(desc(fmtop::A), item(abc, 3)), "abc;");
  EXPECT_EQ(written(desc(fmtop::A, 0), item(abc, 3)), "abc;");
  EXPECT_EQ(written(desc(fmtop::G, 4, 1), item(abc, 3)), " abc;");
  EXPECT_EQ(written(desc(fmtop::G), item(abc, 3)), "abc;");

  // All of a 100-character item, its trailing blanks included.
  std::string header = std::string(40, 'x') + std::string(60, ' ');
  EXPECT_EQ(written(desc(fmtop::A), item(header.data(), 100)), header + ";");
}

// The item's bits decide, not its value as a number: any that are set make it true.
TEST(EditOutput, Logical) {
  std::int32_t one = 1;
  std::int32_t zero = 0;
  // Equal to 0.0f in a comparison, yet written as T because its sign bit is set.
  float negzero = std::bit_cast<float>(negative_zero);
  const char word[] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(written(desc(fmtop::L, 3), item(one)), "  T;");
  EXPECT_EQ(written(desc(fmtop::L), item(zero)), " F;");
  EXPECT_EQ(written(desc(fmtop::L, 1), item(negzero)), "T;");
  EXPECT_EQ(written(desc(fmtop::L, 2), item(word, 4)), " T;");
}

// The descriptor is not compared with the item: the item's 32 bits are
// taken as the descriptor's kind.
TEST(EditOutput, KindMismatch) {
  std::int32_t onehalf = 0x3fc00000; // the bits of 1.5f
  float real = 1.5f;
  std::int32_t letters = 0x64636261; // "abcd" in memory
  const char word[] = {'a', 'b', 'c', 'd'};
  const char five[] = {'a', 'b', 'c', 'd', 'e'};
  const char three[] = {'a', 'b', 'c'};
  // The bytes of 1.5f in little-endian order. The cast is needed because 0xc0 does not fit a
  // signed char, and a braced list rejects the narrowing.
  const char realbytes[] = {0, 0, static_cast<char>(0xc0), 0x3f};

  // Holds a ready-made item, since the kinds differ from row to row. The item refers to the locals
  // above, which therefore have to outlive the table.
  struct mismatch {
    fmtitem desc;
    ioitem it;
    int code;
    std::string expected;
  };
  // F, E and D take an integer's bits as a real, but ES and EN refuse an integer item while
  // accepting 4 characters. A refused item writes nothing, which leaves the bare sentinel. Qcount
  // writes nothing either, yet returns 0.
  const mismatch cases[] = {
      {desc(fmtop::F, 5, 2), item(onehalf), 0, " 1.50;"},
      {desc(fmtop::E, 10, 3), item(onehalf), 0, " 0.150E+01;"},
      {desc(fmtop::D, 10, 3), item(onehalf), 0, " 0.150D+01;"},
      {desc(fmtop::ES, 10, 3), item(onehalf), err_type_mismatch, ";"},
      {desc(fmtop::EN, 10, 3), item(onehalf), err_type_mismatch, ";"},
      {desc(fmtop::I, 11), item(real), 0, " 1069547520;"},
      {desc(fmtop::Z, 8), item(real), 0, "3fc00000;"},
      {desc(fmtop::A), item(real), 0, std::string(realbytes, 4) + ";"},
      {desc(fmtop::A), item(letters), 0, "abcd;"},
      {desc(fmtop::A, 2), item(letters), 0, "ab;"},
      {desc(fmtop::A, 6), item(letters), 0, "  abcd;"},
      {desc(fmtop::I, 10), item(word, 4), 0, "1684234849;"},
      {desc(fmtop::F, 5, 2), item(realbytes, 4), 0, " 1.50;"},
      {desc(fmtop::ES, 10, 3), item(realbytes, 4), 0, " 1.500E+00;"},
      {desc(fmtop::F, 5, 2), item(five, 5), err_type_mismatch, ";"},
      {desc(fmtop::I, 5), item(three, 3), err_type_mismatch, ";"},
      {desc(fmtop::L, 2), item(three, 3), err_type_mismatch, ";"},
      {desc(fmtop::Qcount), item(onehalf), 0, ";"},
  };
  for (const auto &c : cases) {
    int code = -1;
    EXPECT_EQ(written(c.desc, c.it, {}, &code), c.expected) << "w " << c.desc.w;
    EXPECT_EQ(code, c.code) << "w " << c.desc.w;
  }
}

// Characters replace what stood at the position.
TEST(EditOutput, ReplacesWhatStoodThere) {
  record rec;
  record_begin_output(rec);
  const char text[] = {'a', 'b', 'c', 'd', 'e', 'f'};
  std::int32_t twelve = 12;
  EXPECT_EQ(editout(rec, desc(fmtop::A), item(text, 6)), 0);
  // Column 3 is the third character, so the two digits fall on "cd". The "ef" beyond the new
  // position must survive, as moving back does not shorten the record.
  record_tab(rec, 3);
  EXPECT_EQ(editout(rec, desc(fmtop::I, 2), item(twelve)), 0);
  EXPECT_EQ(record_text(rec), "ab12ef");
}

// The shortcuts of editout against the editing rules alone (editout_full):
// the same characters and code for `pattern` under each form, every field
// after a gap that it has to fill.
struct form {
  // One descriptor with the modes it runs under; the value comes separately, so a list of these is
  // reused for many patterns.
  fmtitem desc;
  editmodes modes;
};

void expect_shortcuts_agree(std::uint32_t pattern, const std::vector<form> &forms) {
  float v = std::bit_cast<float>(pattern);
  // Both records are reused for all forms, so each round has to start them afresh and set the
  // modes again.
  record fast;
  record full;
  for (const form &f : forms) {
    for (record *rec : {&fast, &full}) {
      record_begin_output(*rec);
      rec->modes = f.modes;
      // Leaves two columns that nothing has written yet. A shortcut that stores its field without
      // first blanking the gap would differ from editout_full here.
      record_tab_right(*rec, 2);
    }
    int fast_code = editout(fast, f.desc, item(v));
    int full_code = editout_full(full, f.desc, item(v));
    // The text is compared before the code. A failed ASSERT leaves this helper only, so the
    // calling test goes on with its next pattern.
    ASSERT_EQ(record_text(fast), record_text(full))
        << std::hex << pattern << std::dec << " w " << f.desc.w << " d " << f.desc.d << " k "
        << f.modes.scale << " plus " << f.modes.plus;
    ASSERT_EQ(fast_code, full_code);
  }
}

// Common forms: patterns spread over every float and each float around the
// values whose rounding carries.
TEST(EditOutput, ShortcutsWriteWhatTheRulesWrite) {
  // The 17 forms mix widths that fit with ones that overflow, d from 0 up to 19, both signs of
  // scale factor, and exponent widths of 1 and 4.
  const std::vector<form> forms = {
      {desc(fmtop::F, 7, 2), {}},         {desc(fmtop::F, 10, 4), plus()},
      {desc(fmtop::F, 0, 3), {}},         {desc(fmtop::F, 5, 0), {}},
      {desc(fmtop::F, 3, 2), {}},         {desc(fmtop::F, 12, 4), scale(-2)},
      {desc(fmtop::F, 20, 10), scale(1)}, {desc(fmtop::F, 30, 19), {}},
      {desc(fmtop::F, 12, 7), {}},        {desc(fmtop::F, 14, 8), {}},
      {desc(fmtop::E, 15, 8), {}},        {desc(fmtop::E, 12, 4), plus()},
      {desc(fmtop::D, 10, 3), {}},        {desc(fmtop::E, 9, 2, 1), {}},
      {desc(fmtop::E, 12, 3, 4), {}},     {desc(fmtop::E, 15, 8), scale(1)},
      {desc(fmtop::E, 25, 19), {}},
  };
  // The counter has 64 bits because a 32-bit one would wrap before reaching 2^32 and never end.
  // The odd step makes the low bits vary too, and gives about a million patterns, NaNs and
  // infinities among them.
  for (std::uint64_t p = 0; p < (std::uint64_t{1} << 32); p += 4099) {
    expect_shortcuts_agree(static_cast<std::uint32_t>(p), forms);
  }
  // Rounding these can add a digit: 9.995 lies at the border between 9.99 and 10.00 under F7.2.
  for (float carry : {0.005f, 0.995f, 9.995f, 99.995f, 999.995f, 9999.995f, 99999.99f, 9999999.5f}) {
    for (std::uint32_t sign : {0u, negative_zero}) {
      // Consecutive patterns are neighbouring floats, so this walks from 2048 floats below the
      // value to 2047 above it, without a gap.
      for (std::uint32_t j = 0; j < 4096; ++j) {
        expect_shortcuts_agree((bits(carry) - 2048 + j) | sign, forms);
      }
    }
  }
}

// Every width from 1 to 20 with every d from 0 to 9, F in both sign modes and
// under scale factors and E in both sign modes: the ties of that d (the odd multiples of 2^-(d +
// 1), where |x| × 10^d is a half-integer) and their neighbours, and a spread of other values.
TEST(EditOutput, ShortcutsWriteWhatTheRulesWriteInEveryWidth) {
  std::vector<std::uint32_t> spread;
  // Stays below 2^31, so the sign bit is clear; the negative half comes from the second call in
  // the innermost loop.
  for (std::uint64_t p = 0; p < (std::uint64_t{1} << 31); p += 10'000'019) {
    spread.push_back(static_cast<std::uint32_t>(p));
  }
  for (int d = 0; d <= 9; ++d) {
    std::vector<form> forms;
    for (int w = 1; w <= 20; ++w) {
      // Six forms per width, four of F and two of E, make 120 for each d.
      for (editmodes modes : {editmodes{}, plus(), scale(1), scale(-2)}) {
        forms.push_back({desc(fmtop::F, w, d), modes});
      }
      for (editmodes modes : {editmodes{}, plus()}) forms.push_back({desc(fmtop::E, w, d), modes});
    }
    std::vector<std::uint32_t> values = spread;
    // The step has to be even, or the multiples would not stay odd.
    auto odd_multiples = [&](std::uint32_t first, std::uint32_t last, std::uint32_t step) {
      for (std::uint32_t odd = first; odd < last; odd += step) {
        // With d = 2 and odd = 1 this is 2^-3 = 0.125, and 0.125 × 100 = 12.5 is a tie. Both the
        // cast and ldexp are exact because the multiples stay below 2^24, the limit up to which a
        // float holds every integer.
        std::uint32_t tie = bits(std::ldexp(static_cast<float>(odd), -(d + 1)));
        // One pattern down and one up are the floats next to the tie, which must round to
        // different sides of it.
        values.insert(values.end(), {tie - 1, tie, tie + 1});
      }
    };
    // All small odd multiples first, then 128 widely spaced ones up to 2^24, where the float has
    // no spare bits left.
    odd_multiples(1, 200, 2);
    odd_multiples(201, 1u << 24, 2 * 65537);
    for (std::uint32_t p : values) {
      expect_shortcuts_agree(p, forms);
      // Setting the sign bit repeats the value as a negative, where the minus takes a column and
      // may force out the leading 0 or overflow the field.
      expect_shortcuts_agree(p | negative_zero, forms);
    }
  }
}

} // namespace
} // namespace recordio
