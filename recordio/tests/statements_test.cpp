// Formatted and list-directed statements on file units, their outcomes, and the format cache.
#include "recordio/statements.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recordio/internal/connection.h"
#include "recordio/internal/fmtcache.h"
#include "recordio/iocodes.h"
#include "recordio/testing/yearrecord.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using namespace recordio;
using recordio_test::yearrecord;
using testsupport::readfile;
using testsupport::tempdir;
using testsupport::writefile;

// A number other than 0, 5 and 6, which are tied to one direction without any open (see
// UnitsThatCannotTransfer), so this unit can transfer only between an open and a close.
constexpr int unit = 10;
// One year and twelve values make 5 + 12 * 7 = 89 characters, so each line in the file is 90 bytes
// with its line feed. The size checks below rest on that.
constexpr const char *yearformat = "(i5,12f7.2)";

TEST(Statements, YearRecordsWrittenAndReadBack) {
  tempdir dir;
  ASSERT_EQ(ioopen(unit, dir.file("years"), "UNKNOWN", true), outcome_done);
  yearrecord r;
  for (int k = 0; k < 3; ++k) {
    r.year = 1950 + k;
    // Each value is a multiple of 0.25, which a float holds exactly and two decimals print in
    // full, so the round trip can be checked bit for bit. For k = 1 the first value is 0 - 1 =
    // -1.00 and the last is 11 * 1.25 - 1 = 12.75.
    for (std::size_t j = 0; j < 12; ++j) r.v[j] = static_cast<float>(j) * 1.25f - static_cast<float>(k);
    auto items = r.items();
    ASSERT_EQ(iowrite(unit, yearformat, items, true), outcome_done);
  }
  ASSERT_EQ(ioclose(unit), outcome_done);
  // The file is read only after the close, since records wait in the unit's buffer until it fills
  // or the unit is closed.
  const std::string text = readfile(dir.file("years"));
  EXPECT_EQ(text.substr(0, 90),
            " 1950   0.00   1.25   2.50   3.75   5.00   6.25   7.50   8.75  10.00  11.25  12.50  13.75\n");
  EXPECT_EQ(text.size(), 3u * 90);

  ASSERT_EQ(ioopen(unit, dir.file("years"), "OLD", true), outcome_done);
  yearrecord in;
  auto items = in.items();
  // Both reads go through the same items, so the second overwrites the first and the checks below
  // see the record for k = 1.
  ASSERT_EQ(ioread(unit, yearformat, items, true, true), outcome_done);
  ASSERT_EQ(ioread(unit, yearformat, items, true, true), outcome_done);
  EXPECT_EQ(in.year, 1951);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(in.v[0]), 0xbf800000u); // -1.0
  EXPECT_EQ(std::bit_cast<std::uint32_t>(in.v[11]), 0x414c0000u); // 12.75
  ASSERT_EQ(ioread(unit, yearformat, items, true, true), outcome_done);
  // The file has three records, so the fourth read meets the end. With both branches present, the
  // end branch takes it and not the error branch.
  EXPECT_EQ(ioread(unit, yearformat, items, true, true), outcome_end);
  EXPECT_EQ(in.year, 1952) << "an end of file changes no item";
  EXPECT_EQ(ioclose(unit), outcome_done);
}

// What each statement returns with its branches. Each read runs in a child:
// a read without an error branch that fails ends the child with the error
// report, which the row's failure then shows, instead of the test program.
TEST(Statements, ReadOutcomes) {
  tempdir dir;
  struct readcase {
    const char *name;
    std::string file;
    const char *fmt;
    int items; // integer items read
    bool err;
    bool end;
    int outcome;
    // No row expects to read -5 from its file, so finding it afterwards means the item was never
    // stored.
    std::int32_t last; // the value of the last item afterwards (items start at -5)
  };
  // The rows around the end differ in when the next record is asked for. Under (i5/i5) the slash
  // needs a second line before the second item is stored, so it stays -5. Under (i5) with two
  // items the format starts over, which also needs a new line. Under (i5/) the item already holds
  // 1 when the slash meets the end, and the outcome is still the end. A short record is no end:
  // its missing field reads as blank, giving 0.
  const readcase cases[] = {
      {"one field", "   42\n", "(i5)", 1, false, false, outcome_done, 42},
      {"end with an end branch", "", "(i5)", 1, false, true, outcome_end, -5},
      {"end with an error branch only", "", "(i5)", 1, true, false, outcome_error, -5},
      {"end with both", "", "(i5)", 1, true, true, outcome_end, -5},
      {"end at a slash", "    1\n", "(i5/i5)", 2, false, true, outcome_end, -5},
      {"end at the reversion", "    1\n", "(i5)", 2, true, false, outcome_error, -5},
      {"end at a slash after the items", "    1\n", "(i5/)", 1, false, true, outcome_end, 1},
      {"bad character", "12.3x\n", "(i5)", 1, true, true, outcome_error, -5},
      {"earlier items keep theirs", "   1   x\n", "(2i4)", 2, true, false, outcome_error, -5},
      {"bad format", "    7\n", "(i5", 1, true, true, outcome_error, -5},
      {"short record", "  3\n", "(i5,i5)", 2, false, false, outcome_done, 0},
      {"rest of the record dropped", "    1    2\n    3\n", "(i5)", 1, false, false, outcome_done, 1},
  };
  for (const readcase &c : cases) {
    writefile(dir.file("in"), c.file);
    auto r = testsupport::run([&] {
      if (ioopen(unit, dir.file("in"), "OLD", true) != outcome_done) std::_Exit(3);
      // The vector gets its full size before items are made from its elements. Growing it later
      // could move the elements away from where the read stores its values.
      std::vector<std::int32_t> v(static_cast<std::size_t>(c.items), -5);
      std::vector<ioitem> items;
      for (auto &x : v) items.push_back(item(x));
      const int outcome = ioread(unit, c.fmt, items, c.err, c.end);
      std::printf("outcome %d, last item %d", outcome, static_cast<int>(v.back()));
    });
    // The status is checked with the child's output as its message, so a read that ended the child
    // shows its error report here.
    EXPECT_EQ(r.status, testsupport::returned_status) << c.name << ": " << r.output;
    EXPECT_EQ(r.output, "outcome " + std::to_string(c.outcome) + ", last item " +
                            std::to_string(c.last))
        << c.name;
  }
}

// A failed statement keeps what it knows in the failure record: the file, the
// line it stood at, and the field that failed with its columns and text.
TEST(Statements, FailureRecordNamesFileLineAndField) {
  tempdir dir;
  struct failcase {
    const char *name;
    std::string file;
    const char *fmt; // nullptr: list-directed, two reals
    int reads;       // reads before the one that fails, which is the last
    int code;
    // For a failed field this is the line holding it. At the end of the file it is the last line
    // read, 0 if there was none, and for a bad format it is the line that would have been read
    // next.
    std::int64_t line;
    // Columns count from 1, and 0 stands for a failure that belongs to no field. Under (i5,2f7.2)
    // the year takes columns 1 to 5 and the first value 6 to 12, so a bad second value is reported
    // at 13 with width 7.
    std::int64_t column;
    // The width is that of the text actually taken, not the one in the format: in "   12,4x," the
    // comma ends the f7.2 field early, leaving "4x" at column 7 with width 2.
    std::int64_t width;
    const char *text;
  };
  // Formatted reads take a year and two values; the reads before the failing
  // one go under (i5,2f7.2).
  const failcase cases[] = {
      {"field of a formatted read", " 1950   1.00  1x.00\n", "(i5,2f7.2)", 0, err_numeric_input, 1,
       13, 7, "  1x.00"},
      {"on the second line", " 1950   1.00   2.00\n 195x\n", "(i5,2f7.2)", 1, err_numeric_input, 2,
       1, 5, " 195x"},
      {"field ended by a comma", "   12,4x,\n", "(i5,2f7.2)", 0, err_numeric_input, 1, 7, 2, "4x"},
      {"list-directed value", "1.5 2.5\n 3.5  4.x5 \n", nullptr, 1, err_numeric_input, 2, 7, 4,
       "4.x5"},
      {"end of the file after its last line", " 1950\n", "(i5,2f7.2)", 1, err_end_of_file, 1, 0, 0,
       ""},
      {"end of an empty file", "", "(i5,2f7.2)", 0, err_end_of_file, 0, 0, 0, ""},
      {"format that does not parse, at the next line", " 1950\n 1951\n", "(i5,2f7", 1,
       err_unmatched_parens, 2, 0, 0, ""},
  };
  for (const failcase &c : cases) {
    writefile(dir.file("in"), c.file);
    ASSERT_EQ(ioopen(unit, dir.file("in"), "OLD", true), outcome_done) << c.name;
    std::int32_t year = 0;
    float x[2] = {};
    const std::array reals{item(x[0]), item(x[1])};
    const std::array record{item(year), item(x[0]), item(x[1])};
    // These reads have an error branch but no end branch, so an end of file also comes back as
    // outcome_error and fills the failure record like any other failure. A list-directed row
    // ignores the format passed in.
    auto read = [&](const char *fmt) {
      return c.fmt == nullptr ? ioread(unit, listdirected, reals, true, false)
                              : ioread(unit, fmt, record, true, false);
    };
    // The leading reads use a good format even in the row whose own format is bad, so that only
    // the last read fails.
    for (int k = 0; k < c.reads; ++k) ASSERT_EQ(read("(i5,2f7.2)"), outcome_done) << c.name;
    ASSERT_EQ(read(c.fmt), outcome_error) << c.name;
    const iofailure &f = iolastfailure();
    EXPECT_EQ(f.code, c.code) << c.name;
    EXPECT_EQ(f.keyword, "READ") << c.name;
    EXPECT_EQ(f.unit, unit) << c.name;
    EXPECT_STREQ(f.file, dir.file("in").c_str()) << c.name;
    EXPECT_EQ(f.line, c.line) << c.name;
    EXPECT_EQ(f.column, c.column) << c.name;
    EXPECT_EQ(f.width, c.width) << c.name;
    EXPECT_STREQ(f.text, c.text) << c.name;
    EXPECT_EQ(ioclose(unit), outcome_done);
  }

  // An open that fails names the file it was given, without its blanks.
  EXPECT_EQ(ioopen(unit, "  " + dir.file("none") + " ", "OLD", true), outcome_error);
  EXPECT_STREQ(iolastfailure().file, dir.file("none").c_str());
  EXPECT_EQ(iolastfailure().keyword, "OPEN");
  EXPECT_EQ(iolastfailure().line, 0);
}

// A format that does not parse fails before any record is read.
TEST(Statements, BadFormatTouchesNoRecord) {
  tempdir dir;
  writefile(dir.file("in"), "    7\n    8\n");
  ASSERT_EQ(ioopen(unit, dir.file("in"), "OLD", true), outcome_done);
  std::int32_t v = 0;
  std::array items{item(v)};
  // The opening parenthesis is missing. Reading 7 and not 8 with the next statement shows that
  // this failure did not use up the first line.
  EXPECT_EQ(ioread(unit, "i5)", items, true, true), outcome_error);
  EXPECT_EQ(ioread(unit, "(i5)", items, true, true), outcome_done);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(ioclose(unit), outcome_done);

  ASSERT_EQ(ioopen(unit, dir.file("out"), "UNKNOWN", true), outcome_done);
  // The string is never closed. The i5 before it is valid, yet nothing of it may reach the file,
  // which the empty file below confirms.
  EXPECT_EQ(iowrite(unit, "(i5,'x)", items, true), outcome_error);
  EXPECT_EQ(ioclose(unit), outcome_done);
  EXPECT_EQ(readfile(dir.file("out")), "");
}

TEST(Statements, UnitsThatCannotTransfer) {
  std::int32_t v = 3;
  std::array items{item(v)};
  // Both branches are given, yet the outcome must be the error and not the end: a unit that cannot
  // transfer is not one that has run out of records.
  EXPECT_EQ(ioread(11, "(i5)", items, true, true), outcome_error) << "not connected";
  EXPECT_EQ(iowrite(11, "(i5)", items, true), outcome_error) << "not connected";
  EXPECT_EQ(ioread(11, listdirected, items, true, true), outcome_error) << "not connected";
  EXPECT_EQ(iowrite(5, "(i5)", items, true), outcome_error) << "unit 5 is input only";
  EXPECT_EQ(ioread(6, "(i5)", items, true, true), outcome_error) << "unit 6 is output only";
  EXPECT_EQ(ioread(0, listdirected, items, true, true), outcome_error) << "unit 0 is output only";
  EXPECT_EQ(v, 3);
  tempdir dir;
  // The same unit and the same write as above now succeed, so the earlier failure came from the
  // missing connection and not from the format or the item.
  ASSERT_EQ(ioopen(11, dir.file("out"), "UNKNOWN", true), outcome_done);
  EXPECT_EQ(iowrite(11, "(i5)", items, true), outcome_done);
  EXPECT_EQ(ioclose(11), outcome_done);
  EXPECT_EQ(iowrite(11, "(i5)", items, true), outcome_error) << "closed after a write";
}

TEST(Statements, WrittenRecords) {
  tempdir dir;
  // The 60 trailing blanks belong to the field and must be written, unlike the positions that 10x
  // skips at the end of a record, which add nothing.
  const std::string hundred = std::string(40, 'h') + std::string(60, ' ');
  // Records that end at the file buffer's last byte and just past it.
  const std::string filling(filebuffer_size - 1, 'f');
  // With its line feed this record is one byte more than the buffer holds, while each of the
  // filling records takes exactly one buffer.
  const std::string full(filebuffer_size, 'g');
  const std::int32_t three = 3;
  struct writecase {
    const char *name;
    const char *fmt;
    std::vector<ioitem> items;
    std::string lines;
  };
  // Output goes on through the format after the last item until a descriptor needs another one,
  // which is why ' mm' still appears. In the open prompt, 1x and 'Enter' end at column 6, so t10
  // leaves columns 7 to 9 blank before the arrow, and "$" keeps back the line feed.
  const writecase cases[] = {
      {"two empty records", "(/)", {}, "\n\n"},
      {"a field of 100 characters", "(a)", {item(hundred.data(), 100)}, hundred + "\n"},
      {"strings after the last item", "(i5,' mm')", {item(three)}, "    3 mm\n"},
      {"trailing position adds nothing", "(i5,10x)", {item(three)}, "    3\n"},
      {"reversion ends records", "(i2)", {item(three), item(three), item(three)}, " 3\n 3\n 3\n"},
      {"the count line",
       "(1x,'Number of grid points to process: ',i5)",
       {item(three)},
       " Number of grid points to process:     3\n"},
      {"a prompt left open", "(/1x,'Enter',t10,'==> ',$)", {}, "\n Enter   ==> "},
      {"carriage returns dropped", "('a',a,'b')", {item("\r\r", 2)}, "ab\n"},
      {"records that fill the buffer",
       "(a)",
       {item(filling.data(), static_cast<int>(filling.size())),
        item(filling.data(), static_cast<int>(filling.size()))},
       filling + "\n" + filling + "\n"},
      {"a record one past the buffer",
       "(a)",
       {item(full.data(), static_cast<int>(full.size()))},
       full + "\n"},
  };
  for (const writecase &c : cases) {
    // Every row reuses one file, so each comparison also shows that the first write replaced what
    // the row before had left.
    ASSERT_EQ(ioopen(unit, dir.file("out"), "UNKNOWN", true), outcome_done);
    EXPECT_EQ(iowrite(unit, c.fmt, c.items, true), outcome_done) << c.name;
    EXPECT_EQ(ioclose(unit), outcome_done);
    EXPECT_EQ(readfile(dir.file("out")), c.lines) << c.name;
  }
}

TEST(Statements, DollarContinuesTheLine) {
  tempdir dir;
  ASSERT_EQ(ioopen(unit, dir.file("out"), "UNKNOWN", true), outcome_done);
  const std::int32_t v = 12;
  std::array items{item(v)};
  EXPECT_EQ(iowrite(unit, "('a',i3,$)", items, true), outcome_done);
  // The text joins the open line to make "a 12b", and the slash ends that line although "$" comes
  // later in the format. Only the record with 'c' stays open, and the next statement completes it
  // as "cd".
  EXPECT_EQ(iowrite(unit, "('b'/'c',$)", {}, true), outcome_done) << "\"$\" holds from where it runs";
  EXPECT_EQ(iowrite(unit, "('d')", {}, true), outcome_done);
  EXPECT_EQ(ioclose(unit), outcome_done);
  EXPECT_EQ(readfile(dir.file("out")), "a 12b\ncd\n");
}

// The reads of the coordinate file: two reals each, the end of the file as its end branch.
TEST(Statements, ListDirectedFromAFile) {
  tempdir dir;
  // The lines cover a carriage return before the line feed, an empty line to be skipped, a comma
  // as separator, and a last line with one value where two are wanted.
  writefile(dir.file("coords"), "10.25 45.75\r\n\n10.75,45.75\n  11.25\n");
  ASSERT_EQ(ioopen(unit, dir.file("coords"), "OLD", true), outcome_done);
  float x = 0.0f;
  float y = 0.0f;
  std::array items{item(x), item(y)};
  EXPECT_EQ(ioread(unit, listdirected, items, true, true), outcome_done);
  EXPECT_EQ(x, 10.25f);
  EXPECT_EQ(y, 45.75f);
  EXPECT_EQ(ioread(unit, listdirected, items, true, true), outcome_done);
  EXPECT_EQ(x, 10.75f);
  // The last line supplies x alone, so the read goes on to look for y in a further line and meets
  // the end there. Hence x is new while y keeps the value of the record before.
  EXPECT_EQ(ioread(unit, listdirected, items, true, true), outcome_end);
  EXPECT_EQ(x, 11.25f) << "the value read before the end is kept";
  EXPECT_EQ(y, 45.75f);
  // Without an end branch the same end of file counts as an error.
  EXPECT_EQ(ioread(unit, listdirected, items, true, false), outcome_error);
  EXPECT_EQ(ioclose(unit), outcome_done);
}

// Compares two parsed formats by content. An item's text is a position and length in its program's
// pool, so the characters are compared and not the positions.
bool sameprog(const fmtprog &a, const fmtprog &b) {
  // Equal item counts must be settled first, since the loop uses one index for both lists.
  if (a.items.size() != b.items.size() || a.pool != b.pool) return false;
  for (std::size_t k = 0; k < a.items.size(); ++k) {
    const fmtitem &x = a.items[k];
    const fmtitem &y = b.items[k];
    if (x.op != y.op || x.dexp != y.dexp || x.r != y.r || x.w != y.w || x.d != y.d || x.e != y.e ||
        x.n != y.n || x.textlen != y.textlen ||
        a.pool.compare(static_cast<std::size_t>(x.text), static_cast<std::size_t>(x.textlen),
                       b.pool, static_cast<std::size_t>(y.text),
                       static_cast<std::size_t>(y.textlen)) != 0) {
      return false;
    }
  }
  return true;
}

// The cache gives what a fresh parse gives, errors included, for more
// formats than it has room for, taken in turn and again.
TEST(FormatCache, SameAsAFreshParse) {
  std::vector<std::string> texts;
  for (int k = 1; k <= 24; ++k) texts.push_back("(i" + std::to_string(k) + ",2f7.2,'x')");
  // The additions include one format with and without trailing blanks, and texts that do not
  // parse, such as one without its closing parenthesis.
  texts.insert(texts.end(), {"(i5,12f7.2)", "(i5,12f7.2)   ", "(i5,12f7.2", "i5", "(0i5)", "(2'ab')", ""});
  // The later passes come back to texts that others may have pushed out in the meantime, so a slot
  // filled again must give the right program too.
  for (int pass = 0; pass < 3; ++pass) {
    // Each text twice in a row: the second look finds the slot the first took.
    for (std::size_t k = 0; k < 2 * texts.size(); ++k) {
      // Halving the index gives the pairs: k = 0 and 1 take the first text, 2 and 3 the second.
      const std::string &t = texts[k / 2];
      fmtprog fresh;
      int code = fmtparse(t.data(), static_cast<int>(t.size()), fresh);
      const fmtprog *cached = nullptr;
      EXPECT_EQ(cachedformat(t, cached), code) << t;
      // Programs are compared only after a parse that succeeded. For a failing text the equal
      // error codes are the whole check, and the cached pointer is not followed.
      if (code == 0) {
        EXPECT_TRUE(sameprog(*cached, fresh)) << t;
      }
    }
  }
}

} // namespace
