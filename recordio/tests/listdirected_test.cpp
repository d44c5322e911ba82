// List-directed input: one table of lines, items and what they receive.
#include "recordio/editapart.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recordio/iocodes.h"

namespace {

using namespace recordio;

// The lines a read is given, one record each; the end of them is the end of the file.
struct lineinput {
  std::vector<std::string> lines;
  // Also the count of lines handed over so far, which the table test compares with `recordsread`.
  std::size_t next = 0;
};

// The record source given to `listread`, with `context` pointing at a `lineinput`. Once the lines
// run out, each further call returns err_end_of_file and leaves both `rec` and `next` as they
// were, so a request past the end is not counted as a record.
int nextline(void *context, record &rec) {
  auto &in = *static_cast<lineinput *>(context);
  if (in.next == in.lines.size()) return err_end_of_file;
  // The string stays in `lines`, which lives until the read has been checked.
  record_begin_input(rec, in.lines[in.next++]);
  return 0;
}

// An item as the table writes it: its kind, and its value before and after
// the read ("r" reals in hex-float bits, "i" integers, "c" characters).
struct tableitem {
  char kind; // 'i', 'r' or 'c' (with its length)
  // Compared as text: a real as `shown` prints it, characters with their trailing blanks up to the
  // item's full length. An item that the read must leave alone has its starting value here: 77,
  // -0x1p+0 or ########.
  std::string after;
};

struct listcase {
  const char *name;
  std::vector<std::string> lines;
  std::vector<tableitem> items;
  // What `listread` must return; the items are compared whether or not this is 0.
  int code;
  std::size_t recordsread; // records the read used, the first included
};

// Items start as: integers 77, reals -1.0, characters "########".
constexpr std::int32_t int_before = 77;
// Like the other two starting values, one that no case reads in, so that an untouched item can't
// pass for one that was read. A new case should keep to this.
constexpr float real_before = -1.0f;
// Its length is also the length of each character item: "abc" is expected with five blanks after
// it, and "abcdefghijk" cut to "abcdefgh".
const std::string char_before = "########";

// Float to double is exact and %a drops no bits, so equal text means an equal value: 10.25 is
// 1.28125 times 2^3, printed 0x1.48p+3. Text also lets a NaN match, which compared as a number
// would differ even from itself.
std::string shown(float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", static_cast<double>(v));
  return text;
}

const std::vector<listcase> &cases() {
  // A comma is a null or a mere separator depending on what ended the value before it. In "1", " ,
  // ,2" the record's end closes the 1, so the first comma only separates, the second leaves its
  // item at 77, and 2 goes to the third. In "1,", ",2" the separator has already been used, so the
  // next record's comma is itself a null. The long strings meet the limit exactly: two halves of
  // 2^19 make 1048576 characters, which fit, and one more gives err_record_length.
  static const std::vector<listcase> table = {
      // Coordinates: separators and layout.
      {"blank", {"10.25 45.75"}, {{'r', "0x1.48p+3"}, {'r', "0x1.6ep+5"}}, 0, 1},
      {"comma", {"10.25,45.75"}, {{'r', "0x1.48p+3"}, {'r', "0x1.6ep+5"}}, 0, 1},
      {"blanks round a comma", {"10.25 , 45.75"}, {{'r', "0x1.48p+3"}, {'r', "0x1.6ep+5"}}, 0, 1},
      {"leading and trailing blanks", {"   10.25   45.75  "}, {{'r', "0x1.48p+3"}, {'r', "0x1.6ep+5"}}, 0, 1},
      {"tabs", {"\t10.25\t45.75"}, {{'r', "0x1.48p+3"}, {'r', "0x1.6ep+5"}}, 0, 1},
      {"values on two lines", {"10.25", "45.75"}, {{'r', "0x1.48p+3"}, {'r', "0x1.6ep+5"}}, 0, 2},
      {"rest of the record ignored", {"10.25 45.75 7.5", "9"}, {{'r', "0x1.48p+3"}, {'r', "0x1.6ep+5"}}, 0, 1},
      {"empty lines passed over", {"", "  ", "10.25 45.75"}, {{'r', "0x1.48p+3"}, {'r', "0x1.6ep+5"}}, 0, 3},
      {"exponent and integer for reals", {"1e1 -3"}, {{'r', "0x1.4p+3"}, {'r', "-0x1.8p+1"}}, 0, 1},
      {"no implied point", {"12"}, {{'r', "0x1.8p+3"}}, 0, 1},
      {"D exponent", {"2.5d-1"}, {{'r', "0x1p-2"}}, 0, 1},
      {"infinity and NaN", {"-Inf nan"}, {{'r', "-inf"}, {'r', "nan"}}, 0, 1},
      // Slash and null values.
      {"slash ends the statement", {"10.25/", "1"}, {{'r', "0x1.48p+3"}, {'r', "-0x1p+0"}}, 0, 1},
      {"slash alone", {"/"}, {{'r', "-0x1p+0"}, {'i', "77"}}, 0, 1},
      {"slash after a blank", {"1 / 2"}, {{'i', "1"}, {'i', "77"}}, 0, 1},
      {"leading comma is a null", {",45.75"}, {{'r', "-0x1p+0"}, {'r', "0x1.6ep+5"}}, 0, 1},
      {"two commas", {"1,,3"}, {{'i', "1"}, {'i', "77"}, {'i', "3"}}, 0, 1},
      {"commas with blanks between", {"1 , , 3"}, {{'i', "1"}, {'i', "77"}, {'i', "3"}}, 0, 1},
      {"comma only", {","}, {{'i', "77"}}, 0, 1},
      {"comma after a value at a record end separates",
       {"1", ",2"}, {{'i', "1"}, {'i', "2"}}, 0, 2},
      {"second comma there is a null",
       {"1", " , ,2"}, {{'i', "1"}, {'i', "77"}, {'i', "2"}}, 0, 2},
      {"blanks before the record end count as the value's end",
       {"1   ", ",2"}, {{'i', "1"}, {'i', "2"}}, 0, 2},
      {"comma ended value leaves a comma on the next record a null",
       {"1,", ",2"}, {{'i', "1"}, {'i', "77"}, {'i', "2"}}, 0, 2},
      {"empty line between value and its comma",
       {"1", "", ",2"}, {{'i', "1"}, {'i', "2"}}, 0, 3},
      {"separator comma, then the value on a later record",
       {"1", ",", "2"}, {{'i', "1"}, {'i', "2"}}, 0, 3},
      // Repeat counts.
      {"repeat", {"2*7.5"}, {{'r', "0x1.ep+2"}, {'r', "0x1.ep+2"}}, 0, 1},
      {"repeat then more", {"2*1 5"}, {{'i', "1"}, {'i', "1"}, {'i', "5"}}, 0, 1},
      {"repeat beyond the items", {"5*3"}, {{'i', "3"}, {'i', "3"}}, 0, 1},
      {"repeat count 0 acts as 1", {"0*4 5"}, {{'i', "4"}, {'i', "5"}}, 0, 1},
      {"r* gives r nulls", {"2* 9"}, {{'i', "77"}, {'i', "77"}, {'i', "9"}}, 0, 1},
      {"r* then a comma", {"2*,9"}, {{'i', "77"}, {'i', "77"}, {'i', "9"}}, 0, 1},
      {"r* at the record end", {"2*", "9"}, {{'i', "77"}, {'i', "77"}, {'i', "9"}}, 0, 2},
      {"r* then slash", {"1*/ 9"}, {{'i', "77"}, {'i', "77"}}, 0, 1},
      {"repeated value for mixed kinds", {"2*12"}, {{'i', "12"}, {'r', "0x1.8p+3"}}, 0, 1},
      {"non-digits before the star", {"a*5"}, {{'i', "77"}}, err_numeric_input, 1},
      {"sign before the star", {"+2*5"}, {{'i', "77"}}, err_numeric_input, 1},
      {"nothing before the star", {"*5"}, {{'i', "77"}}, err_numeric_input, 1},
      {"a second star in the value", {"2*3*4"}, {{'i', "77"}}, err_numeric_input, 1},
      // Integers.
      {"integer", {"1950"}, {{'i', "1950"}}, 0, 1},
      {"signed integers", {"-12 +7"}, {{'i', "-12"}, {'i', "7"}}, 0, 1},
      {"first value only", {"19 50x"}, {{'i', "19"}}, 0, 1},
      {"integer modulo 2^32", {"4294967297"}, {{'i', "1"}}, 0, 1},
      {"point in an integer", {"1950.0"}, {{'i', "77"}}, err_numeric_input, 1},
      {"letters in an integer", {"abc"}, {{'i', "77"}}, err_numeric_input, 1},
      {"exponent in an integer", {"1e3"}, {{'i', "77"}}, err_numeric_input, 1},
      {"bad character in a real", {"10.25;45.75"}, {{'r', "-0x1p+0"}, {'r', "-0x1p+0"}}, err_numeric_input, 1},
      {"items before a bad one keep theirs", {"1 2 x 4"}, {{'i', "1"}, {'i', "2"}, {'i', "77"}, {'i', "77"}},
       err_numeric_input, 1},
      // Characters.
      {"unquoted characters", {"abc def"}, {{'c', "abc     "}, {'c', "def     "}}, 0, 1},
      {"characters cut to the item", {"abcdefghijk"}, {{'c', "abcdefgh"}}, 0, 1},
      {"quoted with blanks and separators", {"'a b,c/' x"}, {{'c', "a b,c/  "}, {'c', "x       "}}, 0, 1},
      {"double quotes", {"\"it's\""}, {{'c', "it's    "}}, 0, 1},
      {"doubled quote", {"'it''s'"}, {{'c', "it's    "}}, 0, 1},
      {"empty string is one blank", {"'' x"}, {{'c', "        "}, {'c', "x       "}}, 0, 1},
      {"string across records", {"'ab", "cd'"}, {{'c', "abcd    "}}, 0, 2},
      {"comma after the string", {"'ab',,'cd'"}, {{'c', "ab      "}, {'c', "########"}, {'c', "cd      "}}, 0, 1},
      {"blanks and comma after the string", {"'ab' , 'cd'"}, {{'c', "ab      "}, {'c', "cd      "}}, 0, 1},
      {"repeated string", {"2*'ab'"}, {{'c', "ab      "}, {'c', "ab      "}}, 0, 1},
      {"quote is no string for numbers", {"'5'"}, {{'i', "77"}}, err_numeric_input, 1},
      // End of file.
      {"end before the second value", {"10.25"}, {{'r', "0x1.48p+3"}, {'r', "-0x1p+0"}}, err_end_of_file, 1},
      {"end after empty lines", {"", ""}, {{'i', "77"}}, err_end_of_file, 2},
      {"end inside a string", {"'abc"}, {{'c', "########"}}, err_end_of_file, 1},
      // A string across records holds no more than a record.
      {"string as long as a record", {"'" + std::string(1 << 19, 's'), std::string(1 << 19, 's') + "'"},
       {{'c', "ssssssss"}}, 0, 2},
      {"string longer than a record", {"'" + std::string(1 << 19, 's'), std::string(1 << 19, 's') + "s'"},
       {{'c', "########"}}, err_record_length, 2},
      {"end after a separator comma", {"1", ","}, {{'i', "1"}, {'i', "77"}}, err_end_of_file, 2},
      {"no items", {"1 2 3"}, {}, 0, 1},
  };
  return table;
}

// Takes all three candidates for an item and uses the one its kind selects.
std::string valueof(const tableitem &t, const std::int32_t &i, const float &r, const std::string &c) {
  switch (t.kind) {
  case 'i': return std::to_string(i);
  case 'r': return shown(r);
  default: return c;
  }
}

TEST(ListDirected, Table) {
  for (const listcase &lc : cases()) {
    const std::size_t n = lc.items.size();
    // Each item has a slot in all three vectors, though only the one of its kind is read into.
    // They get their full size here because the items made below refer to their elements, and
    // growing a vector later could move those.
    std::vector<std::int32_t> ints(n, int_before);
    std::vector<float> reals(n, real_before);
    std::vector<std::string> chars(n, char_before);
    std::vector<ioitem> items;
    for (std::size_t k = 0; k < n; ++k) {
      switch (lc.items[k].kind) {
      case 'i': items.push_back(item(ints[k])); break;
      case 'r': items.push_back(item(reals[k])); break;
      default: items.push_back(item(chars[k].data(), static_cast<int>(chars[k].size()))); break;
      }
    }
    // A copy of the case's lines, with `next` at 0.
    lineinput in{lc.lines};
    record rec;
    // `listread` starts on a record already begun, so the first is fetched here and even the case
    // without items counts one. A failure here ends the whole test, while the checks below let the
    // remaining cases run.
    ASSERT_EQ(nextline(&in, rec), 0) << lc.name;
    EXPECT_EQ(listread(rec, items, nextline, &in), lc.code) << lc.name;
    // Catches a read that takes a record too many as well as one too few: "rest of the record
    // ignored" has a second line that must stay unread.
    EXPECT_EQ(in.next, lc.recordsread) << lc.name;
    // Items are checked after a failed read too: "1 2 x 4" must leave 1, 2, 77, 77.
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(valueof(lc.items[k], ints[k], reals[k], chars[k]), lc.items[k].after)
          << lc.name << ", item " << k + 1;
    }
  }
}

// The bits of a read real, where printing would hide them.
TEST(ListDirected, RealBits) {
  float v = 0.0f;
  // The item refers to `v`, so the same array serves both reads.
  std::array items{item(v)};
  lineinput in{{"0.1"}};
  record rec;
  ASSERT_EQ(nextline(&in, rec), 0);
  ASSERT_EQ(listread(rec, items, nextline, &in), 0);
  // 0.1 has no exact binary form; the nearest float ends in cd, where cutting off the remaining
  // bits would give cc.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0x3dcccccdu);
  in = lineinput{{"-0"}};
  // The new input starts again at its first line, so `rec` has to be begun again before the second
  // read.
  ASSERT_EQ(nextline(&in, rec), 0);
  ASSERT_EQ(listread(rec, items, nextline, &in), 0);
  // -0.0 and 0.0 compare equal as floats; only the top bit shows that the sign was kept.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0x80000000u);
}

} // namespace
