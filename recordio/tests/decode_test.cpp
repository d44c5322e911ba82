// Numeric input conversions: integers in four bases and the real conversion rule.
#include <bit>
#include <limits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "recordio/internal/decode.h"
#include "recordio/internal/power10.h"
#include "recordio/iocodes.h"

namespace recordio {
namespace {

// The word of a field of at most word_field characters, as the edit of a
// field lying whole in its record loads it.
std::uint64_t field_word(std::string_view chars) {
  std::uint64_t word = decoding::ones * ' ';
  std::memcpy(reinterpret_cast<char *>(&word) + (word_field - chars.size()), chars.data(),
              chars.size());
  return word;
}

struct integercase {
  std::string_view chars;
  int base;
  bool blankzero;
  int code;
  std::uint32_t bits; // expected value; on error the old value 0xdeadbeef stays
};

TEST(DecodeInteger, Table) {
  const integercase cases[] = {
      {"", 10, false, 0, 0},
      {"     ", 10, true, 0, 0},
      {"  42", 10, false, 0, 42},
      {"  1 2", 10, false, 0, 12},
      {"  1 2", 10, true, 0, 102},
      {"12   ", 10, true, 0, 12000},
      {"\t1\t2", 10, false, 0, 12},
      {"-17", 10, false, 0, 0xffffffefu},
      {"+17", 10, false, 0, 17},
      {"- 5", 10, true, 0, 0xfffffffbu},
      {"-", 10, false, 0, 0},
      {"2147483647", 10, false, 0, 0x7fffffffu},
      {"-2147483648", 10, false, 0, 0x80000000u},
      {"4294967297", 10, false, 0, 1},              // modulo 2^32
      {"99999999999999999999", 10, false, 0, 0x630fffffu},
      {"1.0", 10, false, err_numeric_input, 0xdeadbeefu},
      {"12x", 10, false, err_numeric_input, 0xdeadbeefu},
      {"1-2", 10, false, err_numeric_input, 0xdeadbeefu},
      {"a", 10, false, err_numeric_input, 0xdeadbeefu},
      {"101", 2, false, 0, 5},
      {"102", 2, false, err_numeric_input, 0xdeadbeefu},
      {"-1", 2, false, err_numeric_input, 0xdeadbeefu},
      {"777", 8, false, 0, 511},
      {"8", 8, false, err_numeric_input, 0xdeadbeefu},
      {"fF09", 16, false, 0, 0xff09},
      {"ffffffff", 16, false, 0, 0xffffffffu},
      {"1ffffffff", 16, false, 0, 0xffffffffu},
      {"g", 16, false, err_numeric_input, 0xdeadbeefu},
      {" 1 f", 16, true, 0, 0x10f},
  };
  for (const auto &c : cases) {
    std::int32_t v = static_cast<std::int32_t>(0xdeadbeefu);
    int code = decode_integer(c.chars, c.base, c.blankzero, v);
    EXPECT_EQ(code, c.code) << '"' << c.chars << "\" base " << c.base;
    EXPECT_EQ(static_cast<std::uint32_t>(v), c.bits) << '"' << c.chars << "\" base " << c.base;
  }
}

struct realcase {
  std::string_view chars;
  int d;
  int scale;
  bool blankzero;
  int code;
  std::uint32_t bits; // on error the old value 0xdeadbeef stays
};

// Expected bits follow the conversion rule: up to 19 digits as an integer,
// to double, times or divided by the correctly rounded double 10^|e|, then
// rounded to float.
TEST(DecodeReal, Table) {
  const realcase cases[] = {
      {"", 2, 0, false, 0, 0},
      {"       ", 2, 0, false, 0, 0},
      {"   12.5", 2, 0, false, 0, 0x41480000},
      {"   1250", 2, 0, false, 0, 0x41480000},      // implied point
      {"1234", 2, 0, false, 0, 0x414570a4},         // 12.34
      {"5", 3, 0, false, 0, 0x3ba3d70a},            // 0.005
      {"1.2e1", 2, 0, false, 0, 0x41400000},
      {"1.2E+1", 2, 0, false, 0, 0x41400000},
      {"1.2d1", 2, 0, false, 0, 0x41400000},
      {"1.2D1", 2, 0, false, 0, 0x41400000},
      {"1.2q1", 2, 0, false, 0, 0x41400000},        // Q reads as E
      {"1.5+2", 0, 0, false, 0, 0x43160000},        // exponent without its letter
      {"15-1", 2, 0, false, 0, 0x3c75c28f},         // 0.15e-1, digits then the implied point
      {"-.5", 2, 0, false, 0, 0xbf000000},
      {"+.5", 2, 0, false, 0, 0x3f000000},
      {".", 2, 0, false, 0, 0},
      {"-", 2, 0, false, 0, 0x80000000},
      {"-0.0", 2, 0, false, 0, 0x80000000},
      {"1.", 2, 0, false, 0, 0x3f800000},
      {"12.3x", 2, 0, false, err_numeric_input, 0xdeadbeef},
      {"1.2.3", 2, 0, false, err_numeric_input, 0xdeadbeef},
      {"1e2.5", 2, 0, false, err_numeric_input, 0xdeadbeef},
      {"1e2e3", 2, 0, false, err_numeric_input, 0xdeadbeef},
      {"1e+-2", 2, 0, false, err_numeric_input, 0xdeadbeef},
      {"1+2-3", 2, 0, false, err_numeric_input, 0xdeadbeef},
      {"1+e2", 2, 0, false, err_numeric_input, 0xdeadbeef},
      {"0x10", 2, 0, false, err_numeric_input, 0xdeadbeef},
      {"1,5", 2, 0, false, err_numeric_input, 0xdeadbeef},
      // Blanks.
      {"  1 . 5", 2, 0, false, 0, 0x3fc00000},
      {"  1 . 5", 2, 0, true, 0, 0x4120cccd},      // 10.05
      {"15   ", 1, 0, true, 0, 0x44bb8000},        // 1500.0
      {"1.5  ", 1, 0, true, 0, 0x3fc00000},
      {"1e1  ", 0, 0, true, 0, 0x7f800000},        // 1e100: the blanks are exponent digits
      {"\t-2", 0, 0, false, 0, 0xc0000000},
      // Infinity and NaN: the rest of the field is not looked at.
      {"nan", 2, 0, false, 0, 0x7fc00000},
      {"  -NaN(7)", 2, 0, false, 0, 0xffc00000},
      {"inf", 2, 0, false, 0, 0x7f800000},
      {"-Infinity", 2, 0, false, 0, 0xff800000},
      {"+ i x", 2, 0, true, 0, 0x7f800000},
      {"nonsense", 2, 0, false, 0, 0x7fc00000},
      // Scale factor: only without an exponent.
      {"  1.5", 2, 2, false, 0, 0x3c75c28f},       // 0.015
      {"1.5e0", 2, 2, false, 0, 0x3fc00000},
      {"15", 0, -1, false, 0, 0x43160000},         // 150
      // Saturation and zero mantissas.
      {"1e99999999999", 0, 0, false, 0, 0x7f800000},
      {"-1e99999999999", 0, 0, false, 0, 0xff800000},
      {"1e-99999999999", 0, 0, false, 0, 0},
      {"0e99999999999", 0, 0, false, 0, 0},
      {"-0.000e999", 0, 0, false, 0, 0x80000000},
      {"3.5e38", 0, 0, false, 0, 0x7f800000},
      {"3.4028235e38", 0, 0, false, 0, 0x7f7fffff},
      {"1e-45", 0, 0, false, 0, 0x00000001},
      {"1e-46", 0, 0, false, 0, 0},
      // Digits past the 19th are dropped, each raising the exponent.
      {"123456789012345678901234", 0, 0, false, 0, 0x65d124d9},
      {"0.000000000000000000000000123456789012345678901234", 0, 0, false, 0, 0x1618d505},
      // The double rounding of the rule: strtof gives 0x3f800001 here.
      {"1.000000059604644776", 0, 0, false, 0, 0x3f800000},
  };
  for (const auto &c : cases) {
    float v = std::bit_cast<float>(0xdeadbeefu);
    int code = decode_real(c.chars, c.d, c.scale, c.blankzero, v);
    EXPECT_EQ(code, c.code) << '"' << c.chars << '"';
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v), c.bits) << '"' << c.chars << '"';
  }
}

// A field longer than anything a line holds: counts do not overflow.
TEST(DecodeReal, VeryLongDigitStrings) {
  std::string ones(1'000'000, '1');
  float v = 0.0f;
  EXPECT_EQ(decode_real(ones, 0, 0, false, v), 0);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0x7f800000u);
  // 10^-1000001 × 10^999999: the counts cancel exactly.
  std::string small = "." + std::string(1'000'000, '0') + "1e999999";
  EXPECT_EQ(decode_real(small, 0, 0, false, v), 0);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0x3c23d70au); // 0.01
}

// A random real field: blanks, a sign, up to 20 digits with or without a
// point, maybe an exponent, and now and then a blank inside or a stray character.
std::string random_field(std::mt19937_64 &gen) {
  auto pick = [&gen](int n) { return static_cast<int>(gen() % static_cast<std::uint64_t>(n)); };
  std::string s(static_cast<std::size_t>(pick(3)), ' ');
  if (pick(3) == 0) s += pick(2) ? '-' : '+';
  int digits = pick(21);
  int point = pick(3) == 0 ? -1 : pick(digits + 1);
  for (int j = 0; j <= digits; ++j) {
    if (j == point) s += '.';
    if (j < digits) s += static_cast<char>('0' + (pick(4) == 0 ? 0 : pick(10)));
  }
  if (pick(4) == 0) {
    s += "EeDd+-"[pick(6)];
    if (pick(2)) s += pick(2) ? '-' : '+';
    for (int j = pick(3); j > 0; --j) s += static_cast<char>('0' + pick(10));
  }
  if (pick(8) == 0) s.insert(static_cast<std::size_t>(pick(static_cast<int>(s.size()) + 1)), 1, " \tx.,"[pick(5)]);
  return s;
}

void expect_same_bits(const std::string &field, int d, int scale, bool blankzero) {
  float fast = std::bit_cast<float>(0xdeadbeefu);
  float full = fast;
  int fast_code = decode_real(field, d, scale, blankzero, fast);
  int full_code = decode_real_full(field, d, scale, blankzero, full);
  ASSERT_EQ(fast_code, full_code) << '"' << field << '"';
  ASSERT_EQ(std::bit_cast<std::uint32_t>(fast), std::bit_cast<std::uint32_t>(full))
      << '"' << field << "\" d " << d << " scale " << scale;
}

// decode_real's shortcut for the usual field against the full rule: random
// fields, every 6-digit string (a seventh of them) with the point in each
// place, and quotients that lie within a few ulps of a float midpoint, where
// the product with the inverse power would round the other way
// (4828865030503949 / 10^21).
TEST(DecodeReal, ShortcutGivesTheFullRulesBits) {
  std::mt19937_64 gen(20261222);
  for (int n = 0; n < 400'000; ++n) {
    std::string field = random_field(gen);
    expect_same_bits(field, static_cast<int>(gen() % 4), static_cast<int>(gen() % 5) - 2, gen() % 2 == 0);
  }
  for (int m = 0; m < 1'000'000; m += 7) {
    std::string digits = std::to_string(1'000'000 + m).substr(1);
    for (std::size_t point = 0; point <= digits.size(); ++point) {
      expect_same_bits(digits.substr(0, point) + "." + digits.substr(point), 0, 0, false);
    }
  }
  expect_same_bits("4828865030503949", 21, 0, false);
  expect_same_bits(" -4828865030503949", 20, 1, false);
  expect_same_bits("4166765039062501", 11, 0, false);
  expect_same_bits("77952553.12499997", 0, 2, false);
}

// A field of at most 8 characters has the usual form when it is blanks, an
// optional sign, a digit, then digits with at most one point for a real
// (none for an integer); those are the fields the word path must take.
bool usual_field(std::string_view f, bool real) {
  std::size_t p = f.find_first_not_of(' ');
  if (p == std::string_view::npos) return false;
  if (f[p] == '+' || f[p] == '-') ++p;
  if (p == f.size() || f[p] < '0' || f[p] > '9') return false;
  bool point = false;
  for (; p < f.size(); ++p) {
    if (f[p] >= '0' && f[p] <= '9') continue;
    if (f[p] != '.' || !real || point) return false;
    point = true;
  }
  return true;
}

// The word path against the full rules, on one field of at most 8 characters:
// where it takes the field it gives the same value (for either blank mode),
// and it takes every usual field.
void expect_word_as_full(const std::string &field, int d, int scale) {
  const std::uint64_t word = field_word(field);
  float quick = std::bit_cast<float>(0xdeadbeefu);
  if (decode_word_real(word, d, scale, quick)) {
    for (bool blankzero : {false, true}) {
      float full = 0.0f;
      ASSERT_EQ(decode_real_full(field, d, scale, blankzero, full), 0) << '"' << field << '"';
      ASSERT_EQ(std::bit_cast<std::uint32_t>(quick), std::bit_cast<std::uint32_t>(full))
          << '"' << field << "\" d " << d << " scale " << scale;
    }
  } else {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(quick), 0xdeadbeefu) << '"' << field << '"';
    ASSERT_FALSE(usual_field(field, true)) << '"' << field << '"';
  }
  auto whole = static_cast<std::int32_t>(0xdeadbeefu);
  if (decode_word_integer(word, whole)) {
    for (bool blankzero : {false, true}) {
      std::int32_t full = 0;
      ASSERT_EQ(decode_integer(field, 10, blankzero, full), 0) << '"' << field << '"';
      ASSERT_EQ(whole, full) << '"' << field << '"';
    }
  } else {
    ASSERT_EQ(static_cast<std::uint32_t>(whole), 0xdeadbeefu) << '"' << field << '"';
    ASSERT_FALSE(usual_field(field, false)) << '"' << field << '"';
  }
}

// Every field of up to 5 characters over an alphabet of the characters that
// matter (blank, tab, signs, point, digits, exponent letter, comma, bytes
// above 127: one that carries in the byte arithmetic, and a blank and a point
// with the high bit set), then random fields of 6 to 8
// characters over the same, then every usual shape of 8 characters, each
// with random digits.
TEST(DecodeWord, TakesTheUsualFieldsWithTheFullRulesValues) {
  constexpr std::string_view alphabet = " \t+-.059e,\xba\xa0\xae";
  std::string field;
  for (std::size_t n = 0; n <= 5; ++n) {
    std::size_t combinations = 1;
    for (std::size_t j = 0; j < n; ++j) combinations *= alphabet.size();
    field.assign(n, ' ');
    for (std::size_t k = 0; k < combinations; ++k) {
      for (std::size_t j = 0, r = k; j < n; ++j, r /= alphabet.size()) {
        field[j] = alphabet[r % alphabet.size()];
      }
      expect_word_as_full(field, static_cast<int>(k % 10), static_cast<int>(k % 5) - 2);
    }
  }
  std::mt19937_64 gen(1851);
  for (int k = 0; k < 300'000; ++k) {
    field.assign(6 + gen() % 3, ' ');
    for (char &c : field) c = alphabet[gen() % alphabet.size()];
    expect_word_as_full(field, static_cast<int>(gen() % 10), static_cast<int>(gen() % 5) - 2);
  }
  // blanks, sign (none, + or -), digits before and after a point (or no point)
  for (int blanks = 0; blanks <= 7; ++blanks) {
    for (int sign = 0; sign < 3; ++sign) {
      for (int before = 0; before <= 8; ++before) {
        for (int after = -1; after <= 8; ++after) {
          field.assign(static_cast<std::size_t>(blanks), ' ');
          if (sign > 0) field += sign == 1 ? '+' : '-';
          for (int j = 0; j < before; ++j) field += static_cast<char>('0' + gen() % 10);
          if (after >= 0) field += '.';
          for (int j = 0; j < after; ++j) field += static_cast<char>('0' + gen() % 10);
          if (field.size() > word_field) continue;
          for (int d = 0; d <= 9; ++d) expect_word_as_full(field, d, 0);
          expect_word_as_full(field, 2, 3);
          expect_word_as_full(field, 2, -3);
        }
      }
    }
  }
}

TEST(Power10, CorrectlyRounded) {
  EXPECT_EQ(power10(0), 1.0);
  EXPECT_EQ(power10(22), 0x1.0f0cf064dd592p+73);
  EXPECT_EQ(power10(23), 0x1.52d02c7e14af6p+76);
  EXPECT_EQ(power10(45), 0x1.66bb7f0435c9ep+149);
  EXPECT_EQ(power10(100), 0x1.249ad2594c37dp+332);
  EXPECT_EQ(power10(200), 0x1.4e718d7d7625ap+664);
  EXPECT_EQ(power10(308), 0x1.1ccf385ebc8a0p+1023);
  EXPECT_EQ(power10(309), std::numeric_limits<double>::infinity());
  EXPECT_EQ(power10(std::int64_t{1} << 40), std::numeric_limits<double>::infinity());
}

} // namespace
} // namespace recordio
