// Input editing: fields cut from a record, converted and stored by the descriptor.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "recordio/internal/decode.h"
#include "recordio/internal/edit.h"
#include "recordio/iocodes.h"
#include "recordio/testing/editdesc.h"

namespace recordio {
namespace {

using recordio_test::blankzero;
using recordio_test::desc;
using recordio_test::scale;

// Each item in the tables is preloaded with this pattern, and the rows that fail expect it back,
// so a conversion that stores something before it reports an error is caught.
constexpr std::uint32_t untouched = 0xdeadbeef;

// One row serves both checkers. The expected item is held as raw bits, which lets a NaN be
// compared with itself and tells -0 from +0; an integer row gives the two's complement pattern, so
// -17 is 0xffffffef.
struct readcase {
  std::string_view line;
  fmtitem desc;
  editmodes modes;
  int code;
  std::uint32_t bits; // the item afterwards: untouched on error
  // Counted from 0. It advances on a failed read too: "12.3x" under F7.2 gives err_numeric_input
  // and position 5.
  std::int64_t pos;   // the position afterwards
};

// Reads the line's first field into a real item that holds `untouched`.
void check_real(const readcase &c) {
  record rec;
  record_begin_input(rec, c.line);
  // Set after record_begin_input, so the row's modes are the ones in force whatever that call does
  // to them.
  rec.modes = c.modes;
  // A bit_cast keeps the pattern; an ordinary conversion would turn the number 3735928559 into a
  // float with other bits.
  float v = std::bit_cast<float>(untouched);
  // The checks go on after a failure, so a bad row shows its code, bits and position together. The
  // line is printed because all rows share these source lines.
  EXPECT_EQ(editin(rec, c.desc, item(v)), c.code) << '"' << c.line << '"';
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v), c.bits) << '"' << c.line << '"';
  EXPECT_EQ(rec.pos, c.pos) << '"' << c.line << '"';
}

// The same three checks as check_real, on a 32-bit integer item.
void check_integer(const readcase &c) {
  record rec;
  record_begin_input(rec, c.line);
  rec.modes = c.modes;
  auto v = static_cast<std::int32_t>(untouched);
  EXPECT_EQ(editin(rec, c.desc, item(v)), c.code) << '"' << c.line << '"';
  // The unsigned cast compares patterns, so a negative result and an unsigned expectation do not
  // meet in a signed comparison.
  EXPECT_EQ(static_cast<std::uint32_t>(v), c.bits) << '"' << c.line << '"';
  EXPECT_EQ(rec.pos, c.pos) << '"' << c.line << '"';
}

// Without a point in the field the last d digits are decimals: "1250" under F7.2 is 12.50. A
// written point overrides d, and a blank or empty field stores 0 without an error.
TEST(EditInput, Reals) {
  // Blanks are dropped unless blankzero is on: "  1 5" under F5.1 gives 15, so 1.5, but with
  // blankzero 105, so 10.5. Blanks count as zeros only where the record has them, so "15" in a
  // field of 5 stays 1.5. A scale factor of 2 divides by 100: 1.5 becomes 0.015, while "1.5e0" is
  // left at 1.5.
  const readcase cases[] = {
      {"   12.5", desc(fmtop::F, 7, 2), {}, 0, 0x41480000, 7},
      {"   1250", desc(fmtop::F, 7, 2), {}, 0, 0x41480000, 7},
      {"1234", desc(fmtop::F, 7, 2), {}, 0, 0x414570a4, 4},     // 12.34, the record ends
      {"5", desc(fmtop::F, 7, 3), {}, 0, 0x3ba3d70a, 1},        // 0.005
      {"       ", desc(fmtop::F, 7, 2), {}, 0, 0, 7},
      {"", desc(fmtop::F, 7, 2), {}, 0, 0, 0},
      {"12.3x", desc(fmtop::F, 7, 2), {}, err_numeric_input, untouched, 5},
      {"1.2e1", desc(fmtop::F, 7, 2), {}, 0, 0x41400000, 5},
      {"-.5", desc(fmtop::F, 7, 2), {}, 0, 0xbf000000, 3},
      {"nan", desc(fmtop::F, 7, 2), {}, 0, 0x7fc00000, 3},
      {"  -inf", desc(fmtop::E, 7, 2), {}, 0, 0xff800000, 6},
      {"  1.5+2", desc(fmtop::F, 7, 2), {}, 0, 0x43160000, 7},   // exponent without its letter
      {"  1.5e2xyz", desc(fmtop::E, 7, 2), {}, 0, 0x43160000, 7}, // the field ends at w
      {"1.5q2", desc(fmtop::Qreal, 7, 2), {}, 0, 0x43160000, 5},
      {"1.5d2", desc(fmtop::D, 7, 2), {}, 0, 0x43160000, 5},
      {"  1.5", desc(fmtop::ES, 7, 2), {}, 0, 0x3fc00000, 5},
      {"  1.5", desc(fmtop::EN, 7, 2), {}, 0, 0x3fc00000, 5},
      {"  1.5", desc(fmtop::G, 7, 2), {}, 0, 0x3fc00000, 5},
      // Blank modes: a short field gets no zeros.
      {"  1 5", desc(fmtop::F, 5, 1), {}, 0, 0x3fc00000, 5},
      {"  1 5", desc(fmtop::F, 5, 1), blankzero(), 0, 0x41280000, 5}, // 10.5
      {"15   ", desc(fmtop::F, 5, 1), blankzero(), 0, 0x44bb8000, 5}, // 1500.0
      {"15", desc(fmtop::F, 5, 1), blankzero(), 0, 0x3fc00000, 2},
      {" inf ", desc(fmtop::F, 5, 1), blankzero(), 0, 0x7f800000, 5},
      // Scale factor, only without an exponent.
      {"  1.5", desc(fmtop::F, 5, 1), scale(2), 0, 0x3c75c28f, 5},
      {"1.5e0", desc(fmtop::F, 5, 1), scale(2), 0, 0x3fc00000, 5},
      // Defaults: F is F15.6; F0.d and E0.d.
      {"1234", desc(fmtop::F), {}, 0, 0x3aa1be2b, 4},            // 0.001234
      {"12345", desc(fmtop::F, 0, 1), {}, 0, 0x42f6cccd, 4},     // 123.4 from 4 characters
      {"12345", desc(fmtop::E, 0, 1), {}, 0, 0x3c4a42af, 5},     // E15.6: 0.012345
      // A comma ends the field and is passed.
      {"1.5,-2", desc(fmtop::F, 7, 2), {}, 0, 0x3fc00000, 4},
      {",", desc(fmtop::F, 7, 2), {}, 0, 0, 1},
  };
  for (const auto &c : cases) check_real(c);
}

TEST(EditInput, Integers) {
  const readcase cases[] = {
      {"  1 2", desc(fmtop::I, 5), {}, 0, 12, 5},
      {"  1 2", desc(fmtop::I, 5), blankzero(), 0, 102, 5},
      {"   42", desc(fmtop::I, 5), {}, 0, 42, 5},
      {"42", desc(fmtop::I, 5), blankzero(), 0, 42, 2},
      {"     ", desc(fmtop::I, 5), {}, 0, 0, 5},
      {"  -17", desc(fmtop::I, 5), {}, 0, 0xffffffefu, 5},
      {"1.0", desc(fmtop::I, 5), {}, err_numeric_input, untouched, 3},
      {"4294967297", desc(fmtop::I, 10), {}, 0, 1, 10},
      {"12345", desc(fmtop::I, 0), {}, 0, 1234, 4},
      {"123456789012345", desc(fmtop::I), {}, 0, 0xbe991a14u, 12}, // I12, modulo 2^32
      {"  101", desc(fmtop::B, 5), {}, 0, 5, 5},
      {"  777", desc(fmtop::O, 5), {}, 0, 511, 5},
      {"   fF", desc(fmtop::Z, 5), {}, 0, 255, 5},
      {"   fg", desc(fmtop::Z, 5), {}, err_numeric_input, untouched, 5},
      {"   42", desc(fmtop::G, 5, 1), {}, 0, 42, 5},
      {"1950,1.5", desc(fmtop::I, 5), {}, 0, 1950, 5},
  };
  for (const auto &c : cases) check_integer(c);
}

// ⟨1950,1.5,-2⟩ under "(i5,12f7.2)": each comma ends its field.
TEST(EditInput, CommasEndFields) {
  // One record serves all four reads, and the position runs 0, 5, 9, 11, 11: a comma is passed
  // together with its field, and the last read starts at the end.
  record rec;
  record_begin_input(rec, "1950,1.5,-2");
  std::int32_t year = 0;
  float first = 0.0f;
  float second = 0.0f;
  // Starts nonzero, so the 0 expected below must have been stored by editin.
  float third = 7.0f;
  // These stop the test on failure because each read starts where the one before it left the
  // position.
  ASSERT_EQ(editin(rec, desc(fmtop::I, 5), item(year)), 0);
  ASSERT_EQ(editin(rec, desc(fmtop::F, 7, 2), item(first)), 0);
  ASSERT_EQ(editin(rec, desc(fmtop::F, 7, 2), item(second)), 0);
  ASSERT_EQ(editin(rec, desc(fmtop::F, 7, 2), item(third)), 0);
  EXPECT_EQ(year, 1950);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(first), 0x3fc00000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(second), 0xbca3d70au); // -2 with two implied decimals
  EXPECT_EQ(std::bit_cast<std::uint32_t>(third), 0u);           // past the end: an empty field
}

// A year record that ends after its eighth value: the rest read as 0.
TEST(EditInput, ShortRecord) {
  std::string line = " 1950";
  // Each piece is 7 characters, the width of F7.2, so the line is 5 + 8 × 7 = 61 characters and
  // the ninth month starts exactly at its end.
  for (int j = 0; j < 8; ++j) line += "   1.25";
  record rec;
  record_begin_input(rec, line);
  std::int32_t year = 0;
  float month[12];
  // Filled with a value that is neither 1.25 nor 0, so a month that editin skips cannot pass.
  std::fill(std::begin(month), std::end(month), 9.0f);
  ASSERT_EQ(editin(rec, desc(fmtop::I, 5), item(year)), 0);
  for (float &m : month) ASSERT_EQ(editin(rec, desc(fmtop::F, 7, 2), item(m)), 0);
  EXPECT_EQ(year, 1950);
  // Exact comparison is sound here because 1.25 has an exact binary form.
  for (int j = 0; j < 12; ++j) EXPECT_EQ(month[j], j < 8 ? 1.25f : 0.0f) << j;
}

// Records of random fields read under I and F of widths 1 to 10 against the
// rule itself: the field is the next w characters or what is left, a comma
// ends it, and the full conversion gives its value. The fields stand at
// every position, near the start of the record (before its eighth
// character) and at its end, so that each way of taking a short field
// from the buffer is met.
TEST(EditInput, FieldsAnywhereAsTheRule) {
  // Five of the 20 characters are blanks, so about a quarter of the draws are blank and fields
  // with inner, leading and trailing blanks are common.
  constexpr std::string_view alphabet = "     -+.0123456789,e";
  // The seed is fixed, so a failing line comes up again when the same program is rerun.
  std::mt19937_64 gen(1950);
  record rec;
  for (int n = 0; n < 20'000; ++n) {
    // Pieces of random characters and numbers as F editing writes them.
    std::string line;
    // Zero to four pieces; with none the line is empty, and the loop below still makes one read
    // from it.
    for (auto pieces = gen() % 5; pieces > 0; --pieces) {
      if (gen() % 2 == 0) {
        for (auto k = gen() % 6; k > 0; --k) line += alphabet[gen() % alphabet.size()];
      } else {
        // The longest text is "-1000.000", 9 characters, since the width is at most 8 and the
        // decimals at most 3.
        char text[32];
        std::snprintf(text, sizeof text, "%*.*f", static_cast<int>(gen() % 9),
                      static_cast<int>(gen() % 4),
                      static_cast<double>(gen() % 200'001) / 100.0 - 1000.0);
        line += text;
      }
    }
    record_begin_input(rec, line);
    rec.modes.blankzero = gen() % 4 == 0;
    rec.modes.scale = static_cast<int>(gen() % 3) - 1;
    // A read moves the position by at least one character while any are left, because w is at
    // least 1, so the loop ends. The position may equal the length, where substr gives an empty
    // field, but beyond it substr would throw.
    while (rec.pos <= rec.len) {
      const bool real = gen() % 2 == 0;
      const auto w = static_cast<int>(1 + gen() % 10);
      const auto d = static_cast<int>(gen() % 10);
      // Saved before editin moves the position; the expected field is cut from here.
      const std::int64_t at = rec.pos;
      std::string_view field = std::string_view(line).substr(static_cast<std::size_t>(at));
      field = field.substr(0, std::min<std::size_t>(field.size(), static_cast<std::size_t>(w)));
      // find returns npos when there is no comma, and min turns that into the field's size.
      const std::size_t comma = std::min(field.find(','), field.size());
      // The comma is passed but is not part of the field: "12,5" read at 0 with w = 5 has its
      // comma at 2, so the field is "12" and the next position 3.
      const std::int64_t next = at + static_cast<std::int64_t>(comma + (comma < field.size()));
      field = field.substr(0, comma);
      std::uint32_t want = untouched;
      std::uint32_t got = untouched;
      int want_code = 0;
      int got_code = 0;
      if (real) {
        float v = std::bit_cast<float>(untouched);
        want_code = decode_real_full(field, d, rec.modes.scale, rec.modes.blankzero, v);
        // On an error `want` stays `untouched`, so editin must leave the item alone as well.
        if (want_code == 0) want = std::bit_cast<std::uint32_t>(v);
        float r = std::bit_cast<float>(untouched);
        got_code = editin(rec, desc(fmtop::F, w, d), item(r));
        got = std::bit_cast<std::uint32_t>(r);
      } else {
        auto v = static_cast<std::int32_t>(untouched);
        want_code = decode_integer(field, 10, rec.modes.blankzero, v);
        // Taken even after an error: both items start from the same pattern, so they must also
        // agree on what a failed conversion leaves behind.
        want = static_cast<std::uint32_t>(v);
        auto r = static_cast<std::int32_t>(untouched);
        got_code = editin(rec, desc(fmtop::I, w), item(r));
        got = static_cast<std::uint32_t>(r);
      }
      // A wrong position would shift the fields that follow, so the first difference ends the
      // test.
      ASSERT_EQ(got_code, want_code) << '"' << line << "\" at " << at << " w " << w;
      ASSERT_EQ(got, want) << '"' << line << "\" at " << at << " w " << w << " d " << d;
      ASSERT_EQ(rec.pos, next) << '"' << line << "\" at " << at << " w " << w;
      if (rec.pos == rec.len) break;
    }
  }
}

std::string read_chars(std::string_view line, const fmtitem &d, int n) {
  record rec;
  record_begin_input(rec, line);
  // The question marks show up in the result wherever editin fails to write a character, blank
  // padding included.
  std::string s(static_cast<std::size_t>(n), '?');
  EXPECT_EQ(editin(rec, d, item(s.data(), n)), 0);
  return s;
}

// A field wider than the item gives its last characters, a narrower one is padded on the right.
// "abcdefg" under A10 is first filled out to "abcdefg   ", and its last four are "g   ". Commas
// are data here, under G too.
TEST(EditInput, Characters) {
  EXPECT_EQ(read_chars("abcdef", desc(fmtop::A, 6), 4), "cdef");
  EXPECT_EQ(read_chars("abcdef", desc(fmtop::A, 2), 4), "ab  ");
  EXPECT_EQ(read_chars("ab", desc(fmtop::A), 4), "ab  ");
  EXPECT_EQ(read_chars("abcdefg", desc(fmtop::A, 10), 4), "g   ");
  EXPECT_EQ(read_chars("abcdefghij", desc(fmtop::A, 10), 4), "ghij");
  EXPECT_EQ(read_chars("", desc(fmtop::A, 3), 2), "  ");
  EXPECT_EQ(read_chars("abc", desc(fmtop::A, 0), 2), "ab");
  EXPECT_EQ(read_chars("abc,def", desc(fmtop::G, 5, 1), 5), "abc,d");

  // "(a)" fills a 50-character item from the line, blank-padded.
  EXPECT_EQ(read_chars("header line", desc(fmtop::A), 50), "header line" + std::string(39, ' '));
}

// Works on the item's first four bytes whatever its kind, so the buffer behind `it` must have at
// least four, even for a 3-character item.
std::uint32_t read_word(std::string_view line, const fmtitem &d, const ioitem &it, int code = 0) {
  record rec;
  record_begin_input(rec, line);
  // memcpy sets and later reads the bytes without depending on the item's type or alignment.
  std::memcpy(it.addr, &untouched, 4);
  EXPECT_EQ(editin(rec, d, it), code) << '"' << line << '"';
  std::uint32_t bits = 0;
  std::memcpy(&bits, it.addr, 4);
  return bits;
}

// Leading blanks and one point may stand before the letter, in either case. Anything else, an
// empty field or a second point included, reads as false with no error.
TEST(EditInput, Logical) {
  std::int32_t v = 0;
  EXPECT_EQ(read_word(" .true.", desc(fmtop::L, 7), item(v)), 1u);
  EXPECT_EQ(read_word("t", desc(fmtop::L), item(v)), 1u);
  EXPECT_EQ(read_word(" F", desc(fmtop::L), item(v)), 0u);
  EXPECT_EQ(read_word("x", desc(fmtop::L, 1), item(v)), 0u);
  EXPECT_EQ(read_word("", desc(fmtop::L, 3), item(v)), 0u);
  EXPECT_EQ(read_word("..T", desc(fmtop::L, 3), item(v)), 0u);
  // A real item receives the integer pattern 1, not 1.0f.
  float r = 0.0f;
  EXPECT_EQ(read_word("T", desc(fmtop::L, 1), item(r)), 1u);
}

TEST(EditInput, CharactersLeftInRecord) {
  record rec;
  record_begin_input(rec, "abcdef");
  // Columns count from 1 and positions from 0, so column 3 is position 2 and four of the six
  // characters are left.
  record_tab(rec, 3);
  std::int32_t n = 0;
  ASSERT_EQ(editin(rec, desc(fmtop::Qcount), item(n)), 0);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(rec.pos, 2);
  // Past the end the count is 0, not negative.
  record_tab(rec, 10);
  ASSERT_EQ(editin(rec, desc(fmtop::Qcount), item(n)), 0);
  EXPECT_EQ(n, 0);
  float r = 0.0f;
  record_tab(rec, 1);
  ASSERT_EQ(editin(rec, desc(fmtop::Qcount), item(r)), 0);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r), 6u);
}

// The value is converted by the descriptor's kind and its 32 bits are stored in the item as they
// are. A character item qualifies when it has exactly 4 characters; 3 or 5 give err_type_mismatch
// and nothing is stored.
TEST(EditInput, KindMismatch) {
  std::int32_t i = 0;
  float r = 0.0f;
  char word[4];
  char five[5];
  char three[4]; // a 3-character item in a buffer the check may fill
  EXPECT_EQ(read_word("1.5", desc(fmtop::F, 5, 1), item(i)), 0x3fc00000u);
  EXPECT_EQ(read_word("1.5", desc(fmtop::ES, 5, 1), item(i)), 0x3fc00000u);
  EXPECT_EQ(read_word("1.5", desc(fmtop::EN, 5, 1), item(i)), 0x3fc00000u);
  EXPECT_EQ(read_word("7", desc(fmtop::I, 5), item(r)), 7u);
  EXPECT_EQ(read_word("ff", desc(fmtop::Z, 5), item(r)), 0xffu);
  // The first character goes to the lowest address, so on a little-endian machine 'a' (0x61) is
  // the low byte.
  EXPECT_EQ(read_word("abcd", desc(fmtop::A), item(i)), 0x64636261u);
  EXPECT_EQ(read_word("xyabcd", desc(fmtop::A, 6), item(r)), 0x64636261u);
  EXPECT_EQ(read_word("7", desc(fmtop::I, 5), item(word, 4)), 7u);
  EXPECT_EQ(read_word("1.5", desc(fmtop::F, 5, 1), item(word, 4)), 0x3fc00000u);
  EXPECT_EQ(read_word("1.5", desc(fmtop::F, 5, 1), item(five, 5), err_type_mismatch), untouched);
  EXPECT_EQ(read_word("7", desc(fmtop::I, 5), item(three, 3), err_type_mismatch), untouched);
  EXPECT_EQ(read_word("T", desc(fmtop::L, 1), item(three, 3), err_type_mismatch), untouched);
}

} // namespace
} // namespace recordio
