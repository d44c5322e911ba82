// The formatted-record core on records of the caller's own: the same records
// as the statements, also from several threads at once, and the count of
// records a read crosses.
#include "recordio/editapart.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "recordio/blocks.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"
#include "recordio/testing/yearrecord.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using namespace recordio;
using recordio_test::yearrecord;
using testsupport::readfile;
using testsupport::tempdir;
using testsupport::writefile;

constexpr int unit = 10;
constexpr const char *yearformat = "(i5,12f7.2)";

void fill(yearrecord &r, int k) {
  r.year = 1850 + k;
  for (std::size_t j = 0; j < 12; ++j) {
    r.v[j] = static_cast<float>(k * 12 + static_cast<int>(j)) * 0.37f - 40.0f;
  }
}

TEST(FormattedCore, ThreadsWriteWhatTheStatementWrites) {
  constexpr int years = 400;
  tempdir dir;
  ASSERT_EQ(ioopen(unit, dir.file("years"), "UNKNOWN", false), outcome_done);
  for (int k = 0; k < years; ++k) {
    yearrecord r;
    fill(r, k);
    ASSERT_EQ(iowrite(unit, yearformat, r.items(), false), outcome_done);
  }
  ASSERT_EQ(ioclose(unit), outcome_done);
  const std::string expected = readfile(dir.file("years"));

  fmtprog prog;
  ASSERT_EQ(parseformat(yearformat, prog), 0);
  constexpr int threads = 4;
  std::vector<recordblock> parts(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      record rec;
      for (int k = t * years / threads; k < (t + 1) * years / threads; ++k) {
        yearrecord r;
        fill(r, k);
        if (editoutput(prog, rec, r.items(), appendrecord, &parts[static_cast<std::size_t>(t)])) {
          return;
        }
      }
    });
  }
  for (auto &th : pool) th.join();
  std::string got;
  for (const auto &p : parts) got += p.text;
  EXPECT_EQ(got, expected);
}

// A read of one line under the year format, and the failure of a bad field,
// as the statement meets them.
TEST(FormattedCore, ReadsAndFailsAsTheStatement) {
  fmtprog prog;
  ASSERT_EQ(parseformat(yearformat, prog), 0);
  const std::string good =
      " 1951  -1.00   0.25   1.50   2.75   4.00   5.25   6.50   7.75   9.00  10.25  11.50  12.75";
  const std::string bad = good.substr(0, 19) + "x" + good.substr(20);
  record rec;
  yearrecord r;
  record_begin_input(rec, good);
  iofailure failed;
  EXPECT_EQ(editinput(prog, rec, r.items(), nullptr, nullptr, failed), 0);
  EXPECT_EQ(failed.column, 0);
  EXPECT_EQ(r.year, 1951);
  EXPECT_EQ(r.v[11], 12.75f);

  yearrecord b;
  record_begin_input(rec, bad);
  EXPECT_EQ(editinput(prog, rec, b.items(), nullptr, nullptr, failed), err_numeric_input);
  EXPECT_EQ(failed.column, 20) << "the third value's field";
  EXPECT_EQ(failed.width, 7);
  EXPECT_STREQ(failed.text, "x  1.50");
  EXPECT_EQ(b.year, 1951) << "the fields before the bad one are read";
  EXPECT_EQ(b.v[1], 0.25f);
  EXPECT_EQ(b.v[2], 0.0f) << "the bad field keeps its old value";

  tempdir dir;
  writefile(dir.file("bad"), bad + "\n");
  ASSERT_EQ(ioopen(unit, dir.file("bad"), "OLD", false), outcome_done);
  yearrecord s;
  EXPECT_EQ(ioread(unit, yearformat, s.items(), true, true), outcome_error);
  EXPECT_EQ(ioclose(unit), outcome_done);
  EXPECT_EQ(s.year, b.year);
  EXPECT_EQ(s.v[1], b.v[1]);
  EXPECT_EQ(s.v[2], b.v[2]);
  EXPECT_EQ(iolastfailure().column, failed.column);
  EXPECT_EQ(iolastfailure().width, failed.width);
  EXPECT_STREQ(iolastfailure().text, failed.text);
}

void expectsame(const iofailure &got, const iofailure &want) {
  EXPECT_EQ(got.code, want.code);
  EXPECT_EQ(got.keyword, want.keyword);
  EXPECT_EQ(got.unit, want.unit);
  EXPECT_STREQ(got.task, want.task);
  EXPECT_STREQ(got.file, want.file);
  EXPECT_EQ(got.line, want.line);
  EXPECT_EQ(got.column, want.column);
  EXPECT_EQ(got.width, want.width);
  EXPECT_STREQ(got.text, want.text);
  EXPECT_STREQ(got.where, want.where);
}

// A line read among many and edited apart fails as the statement that reads
// it fails: the same file, line and field, whatever the field held before.
TEST(FormattedCore, FailureApartIsTheStatementsFailure) {
  const std::string good =
      " 1951  -1.00   0.25   1.50   2.75   4.00   5.25   6.50   7.75   9.00  10.25  11.50  12.75";
  const std::string bad = good.substr(0, 19) + "x" + good.substr(20);
  tempdir dir;
  writefile(dir.file("years"), good + "\n" + bad + "\n");
  yearrecord r;
  ASSERT_EQ(ioopen(unit, dir.file("years"), "OLD", false), outcome_done);
  ASSERT_EQ(ioread(unit, yearformat, r.items(), true, true), outcome_done);
  ASSERT_EQ(ioread(unit, yearformat, r.items(), true, true), outcome_error);
  const iofailure statement = iolastfailure();
  ASSERT_EQ(iorewind(unit), 0);
  lineblock lines;
  ASSERT_EQ(ioreadlines(unit, lines, 2, 1 << 20), 0);
  ASSERT_EQ(lines.size(), 2u);

  fmtprog prog;
  ASSERT_EQ(parseformat(yearformat, prog), 0);
  record rec;
  iofailure field;
  record_begin_input(rec, lines.line(1));
  const int code = editinput(prog, rec, r.items(), nullptr, nullptr, field);
  ASSERT_EQ(code, err_numeric_input);
  expectsame(iofailureat(code, "READ", unit, 2, field), statement);

  // A failure that no field is to blame for keeps none of a stale one.
  setfailuretext(field.text, "stale");
  field.column = 0;
  field.width = 7;
  setfailuretext(field.where, "stale words");
  const iofailure nofield = iofailureat(err_no_buffer, "READ", unit, 2, field);
  EXPECT_EQ(nofield.code, err_no_buffer);
  EXPECT_STREQ(nofield.file, statement.file);
  EXPECT_EQ(nofield.line, 2);
  EXPECT_EQ(nofield.width, 0);
  EXPECT_STREQ(nofield.text, "");
  EXPECT_STREQ(nofield.where, "");
  EXPECT_EQ(ioclose(unit), outcome_done);

  // The console has no file and counts no lines.
  const iofailure shown = iofailureat(err_no_buffer, "WRITE", star, 5, iofailure{});
  EXPECT_EQ(shown.unit, star);
  EXPECT_STREQ(shown.file, "");
  EXPECT_EQ(shown.line, 0);
}

// An open that the caller refuses before it connects the unit fails as an
// OPEN that cannot connect it: the file named, no line, no field.
TEST(FormattedCore, OpenRefusedApartIsTheStatementsFailure) {
  tempdir dir;
  const std::string name = dir.file("absent");
  ASSERT_EQ(ioopen(unit, name, "OLD", true), outcome_error);
  const iofailure statement = iolastfailure();
  EXPECT_STREQ(statement.file, name.c_str());
  expectsame(iofailureopen(statement.code, unit, name), statement);
}

TEST(FormattedCore, RecordsAReadCrosses) {
  yearrecord r;
  const struct {
    const char *fmt;
    std::int64_t records;
    int code;
  } cases[] = {
      {"(i5,12f7.2)", 1, 0},  {"(i5,12f7.2,10x)", 1, 0},  {"(i5,12f7.2,:/)", 1, 0},
      {"(i5,12f7.2/)", 2, 0}, {"(i5/12f7.2)", 2, 0},      {"(/i5,12f7.2)", 2, 0},
      {"(i5,6f7.2)", 2, 0},   {"(i5,(4f7.2))", 3, 0},     {"(13f7.2)", 1, 0},
      {"(f7.2)", 13, 0},      {"(i5,12f7.2,2(/))", 3, 0}, {"('x')", 1, err_format},
  };
  for (const auto &c : cases) {
    fmtprog prog;
    ASSERT_EQ(parseformat(c.fmt, prog), 0) << c.fmt;
    std::int64_t records = 0;
    EXPECT_EQ(inputrecords(prog, r.items(), records), c.code) << c.fmt;
    if (c.code == 0) {
      EXPECT_EQ(records, c.records) << c.fmt;
    }
  }
}

// The columns of a year record, 89 under (i5,12f7.2), against the records
// read: short ones, text past the columns, commas; field by field, and for
// a read of one line by the columns of its format.
TEST(FormattedCore, RecordsAgainstTheColumnsOfTheFormat) {
  const std::string year = " 1981";
  std::string values;
  std::string flags; // each value followed by a flag column
  for (int j = 0; j < 12; ++j) {
    values += "  12.50";
    flags += " 12.50F";
  }
  const struct {
    const char *name;
    const char *fmt;
    std::vector<std::string> lines; // the read's records
    recordfit want;
  } cases[] = {
      {"whole", "(i5,12f7.2)", {year + values}, {}},
      {"trailing blanks and a tab", "(i5,12f7.2)", {year + values + "   \t "}, {}},
      {"cut in the last field", "(i5,12f7.2)", {year + values.substr(0, 80)}, {0, 85, -1, 0}},
      {"cut after eight fields", "(i5,12f7.2)", {year + values.substr(0, 56)}, {0, 61, -1, 0}},
      {"a trailing 10x reads nothing", "(i5,12f7.2,10x)", {year + values}, {}},
      {"a format narrower than the records", "(i5,12f6.2)", {year + values},
       {-1, 0, 0, 77}},
      {"a flag column passed over", "(i5,12(f6.2,1x))", {year + flags}, {}},
      {"text after the last column", "(i5,12f7.2)", {year + values + "  x"}, {-1, 0, 0, 89}},
      {"a tab to column 91 reads nothing", "(i5,12f7.2,t91)", {year + values + "  x"},
       {-1, 0, 0, 90}},
      {"fields by commas", "(i5,12f7.2)", {"1981,1,2,3,4,5,6,7,8,9,10,11,12"}, {}},
      {"commas, four fields missing", "(i5,12f7.2)", {"1981,1,2,3,4,5,6,7,8,"},
       {0, 21, -1, 0}},
      {"commas, a value too many", "(i5,12f7.2)", {"1981,1,2,3,4,5,6,7,8,9,10,11,12,13"},
       {-1, 0, 0, 32}},
      {"two records, the second short", "(i5,6f7.2/5x,6f7.2)",
       {year + values.substr(0, 42), "     " + values.substr(0, 30)}, {1, 35, -1, 0}},
      {"two records, text past the first", "(i5,6f7.2/5x,6f7.2)",
       {year + values, "     " + values.substr(0, 42)}, {-1, 0, 0, 47}},
  };
  for (const auto &c : cases) {
    fmtprog prog;
    ASSERT_EQ(parseformat(c.fmt, prog), 0) << c.name;
    yearrecord r;
    std::size_t given = 1;
    struct source {
      const std::vector<std::string> *lines;
      std::size_t *given;
    } from{&c.lines, &given};
    auto next = [](void *context, record &rec) -> int {
      auto &s = *static_cast<source *>(context);
      if (*s.given == s.lines->size()) return err_end_of_file;
      record_begin_input(rec, (*s.lines)[(*s.given)++]);
      return 0;
    };
    record rec;
    record_begin_input(rec, c.lines[0]);
    iofailure failed;
    recordfit fit;
    fit.textpast = 99; // each read starts afresh
    ASSERT_EQ(editinput(prog, rec, r.items(), next, &from, failed, fit), 0) << c.name;
    EXPECT_EQ(fit.shortrecord, c.want.shortrecord) << c.name;
    EXPECT_EQ(fit.length, c.want.length) << c.name;
    EXPECT_EQ(fit.textpast, c.want.textpast) << c.name;
    EXPECT_EQ(fit.pastcolumn, c.want.pastcolumn) << c.name;
    if (c.lines.size() == 1) {
      // By the format's columns, found once, as field by field.
      yearrecord probe;
      const inputcolumns cols = inputcolumnsof(prog, probe.items());
      EXPECT_TRUE(cols.known) << c.name;
      record_begin_input(rec, c.lines[0]);
      recordfit bycolumns;
      ASSERT_EQ(editinput(prog, rec, r.items(), failed, cols, bycolumns), 0) << c.name;
      EXPECT_EQ(bycolumns.shortrecord, fit.shortrecord) << c.name;
      EXPECT_EQ(bycolumns.length, fit.length) << c.name;
      EXPECT_EQ(bycolumns.textpast, fit.textpast) << c.name;
      EXPECT_EQ(bycolumns.pastcolumn, fit.pastcolumn) << c.name;
    }
  }
}

// Lines handed to a read one after another, the last one again once they
// run out; counts what it hands.
struct lines {
  std::vector<std::string> text;
  std::size_t given = 0;
};

int nextline(void *context, record &rec) {
  auto &l = *static_cast<lines *>(context);
  record_begin_input(rec, l.text[std::min(l.given, l.text.size() - 1)]);
  ++l.given;
  return 0;
}

// `depth` groups nested inside the outer parentheses around `inner`.
std::string nested(int depth, const std::string &inner) {
  return "(" + std::string(static_cast<std::size_t>(depth), '(') + inner +
         std::string(static_cast<std::size_t>(depth), ')') + ")";
}

// A statement's walk replayed from its plan against the scan itself (a
// program with serial 0, which is never planned), for formats of every kind
// and each item count up to 30, on output and on input: the same records,
// values, records crossed and failures. The planned program is a copy whose
// parsed original is gone, so a plan may hold nothing of the program it was
// recorded from but the serial; each statement runs twice, the second time
// from the plan the first one left. "(i2,5000(1x))" is too long a walk for a
// plan and goes through the scan either way.
TEST(FormattedCore, PlannedWalksAsTheScan) {
  const std::string formats[] = {
      "(i5,12f7.2)",
      "(i5,6f7.2)",
      "(i5,2(6f7.2))",
      "(i5/(6f7.2))",
      "(4x,i4,10f8.3/(8x,10f8.3))",
      "(2(i1,2(f,a1)))",
      "(i1,(f),(a1))",
      "(l1,3(i1,:,'-'))",
      "(i5,' mm')",
      "(i1,:,' mm')",
      "(i1,2(' x'))",
      "(/)",
      "(2/)",
      "(i1,3/i1)",
      "(i1/)",
      "(/1x,'ab',t10,'==> ',$)",
      "(i1,\\)",
      "(i1,t5,'x',tl2,'y')",
      "(t0,'a',t1,'b')",
      "(sp,f5.1,ss,f5.1,bz,f5.1,2p,f5.1)",
      "(1x)",
      "('ab')",
      "()",
      "(i1/(1x))",
      nested(20, "i1,' x'"),
      "(i1,'a'," + nested(20, "f") + ")",
      "(i2,5000(1x))",
      "(f4.1)",
  };
  std::vector<float> values(30);
  std::vector<ioitem> items;
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = static_cast<float>(k) * 0.5f - 3.0f;
    items.push_back(item(values[k]));
  }
  lines input{{" 12 3.5-2.25  7.5 ,8,  -9.0 10.0", "1 2 3 4 5 6 7 8 9", "   ", "x"}};
  for (const std::string &text : formats) {
    fmtprog planned;
    {
      fmtprog parsed;
      ASSERT_EQ(parseformat(text, parsed), 0) << text;
      planned = parsed;
    }
    fmtprog scanned = planned;
    scanned.serial = 0;
    for (std::size_t n = 0; n <= items.size(); ++n) {
      SCOPED_TRACE(text + " with " + std::to_string(n) + " items");
      const std::span<const ioitem> some(items.data(), n);
      auto write = [&](const fmtprog &prog, recordblock &out) {
        record rec;
        return editoutput(prog, rec, some, appendrecord, &out);
      };
      auto read = [&](const fmtprog &prog, std::vector<float> &got, std::size_t &given) {
        got.assign(n, 99.0f);
        std::vector<ioitem> into;
        for (float &v : got) into.push_back(item(v));
        input.given = 0;
        record rec;
        nextline(&input, rec);
        iofailure failed;
        int code = editinput(prog, rec, into, nextline, &input, failed);
        given = input.given;
        return code;
      };
      recordblock scan_out;
      const int scan_write = write(scanned, scan_out);
      std::vector<float> scan_values;
      std::size_t scan_given = 0;
      const int scan_read = read(scanned, scan_values, scan_given);
      std::int64_t scan_records = 0;
      const int scan_count = inputrecords(scanned, some, scan_records);
      for (int again = 0; again < 2; ++again) {
        recordblock out;
        EXPECT_EQ(write(planned, out), scan_write);
        EXPECT_EQ(out.text, scan_out.text);
        std::vector<float> got;
        std::size_t given = 0;
        EXPECT_EQ(read(planned, got, given), scan_read);
        EXPECT_EQ(got, scan_values);
        EXPECT_EQ(given, scan_given);
        std::int64_t records = 0;
        EXPECT_EQ(inputrecords(planned, some, records), scan_count);
        EXPECT_EQ(records, scan_records);
      }
    }
  }
}

} // namespace

namespace {

// The records of a write, kept by their lengths.
int keeplength(void *context, record &rec) {
  static_cast<std::vector<std::int64_t> *>(context)->push_back(rec.len);
  record_begin_output(rec);
  return 0;
}

} // namespace

// A record holds up to max_record_length characters: a format that would
// make one longer fails the write with err_record_length, and no more memory
// than that is taken for it (the write runs with 32 MiB to spare). The
// records before the one too long are handed on.
TEST(FormattedCore, RecordsUpToTheirLimit) {
  struct writecase {
    const char *fmt;
    int code;
    std::vector<std::int64_t> records;
  };
  const writecase cases[] = {
      {"(t1048488,i5,12f7.2)", 0, {1048576}},
      {"(t1048489,i5,12f7.2)", err_record_length, {}},
      {"(999999999x,i5,12f7.2)", err_record_length, {}},
      {"(i5,12(f7.2,:,999999999x))", err_record_length, {}},
      {"(i5,12f0.999999999)", err_record_length, {}},
      {"(i999999999,12f7.2)", err_record_length, {}},
      {"(i5,999999999p,12f0.1)", err_record_length, {}},
      {"(i5,12f7.2/t2000000000,'x')", err_record_length, {89}},
  };
  for (const writecase &c : cases) {
    auto r = testsupport::run([&] {
      if (!testsupport::limitaddressspace(32L << 20)) std::_Exit(3);
      fmtprog prog;
      if (parseformat(c.fmt, prog) != 0) std::_Exit(4);
      yearrecord y;
      fill(y, 1);
      record rec;
      std::vector<std::int64_t> records;
      const int code = editoutput(prog, rec, y.items(), keeplength, &records);
      std::_Exit(code == c.code && records == c.records ? 0 : 5);
    });
    EXPECT_EQ(r.status, 0) << c.fmt;
  }
}

// The longest record a write makes whatever the values, worked out by hand,
// against the records of extreme and of many random values: none longer.
TEST(FormattedCore, LongestRecordWhateverTheValues) {
  struct lengthcase {
    const char *fmt;
    int code;
    std::int64_t longest;
  };
  const lengthcase cases[] = {
      {"(i5,12f7.2)", 0, 89},
      {"(i0,12f0.2)", 0, 11 + 12 * 43}, // -2147483648, and -FLT_MAX with its 39 digits
      {"(i5,12i0)", 0, 5 + 12 * 11},    // the reals' bits as integers
      {"(f0.2,12b0)", 0, 43 + 12 * 32}, // the year's bits as a real
      {"(i0,6i0,6f0.1)", 0, 11 + 6 * 11 + 6 * 42},
      {"(i0,12f0.2,tl500,'x')", 0, 11 + 12 * 43},
      {"(i5/12f7.2)", 0, 84},
      {"(t1048488,i5,12f7.2)", 0, 1048576},
      {"(t1048489,i5,12f7.2)", err_record_length, 0},
      {"(es9.2,12f7.2)", err_type_mismatch, 0},
  };
  std::uint32_t state = 12345;
  auto random = [&state] { return state = state * 1664525u + 1013904223u; };
  for (const lengthcase &c : cases) {
    fmtprog prog;
    ASSERT_EQ(parseformat(c.fmt, prog), 0) << c.fmt;
    yearrecord y;
    std::int64_t longest = -1;
    EXPECT_EQ(outputlength(prog, y.items(), longest), c.code) << c.fmt;
    if (c.code != 0) continue;
    EXPECT_EQ(longest, c.longest) << c.fmt;
    std::int64_t seen = 0;
    record rec;
    const std::uint32_t extremes[] = {0x80000000u, 0xff7fffffu, 0x7f7fffffu, 0x7fffffffu, 0u};
    for (int k = 0; k < 2000; ++k) {
      const bool extreme = k < static_cast<int>(std::size(extremes));
      auto next = [&] { return extreme ? extremes[k] : random(); };
      y.year = std::bit_cast<std::int32_t>(next());
      for (float &v : y.v) v = std::bit_cast<float>(next());
      std::vector<std::int64_t> records;
      ASSERT_EQ(editoutput(prog, rec, y.items(), keeplength, &records), 0) << c.fmt;
      for (std::int64_t n : records) seen = std::max(seen, n);
    }
    EXPECT_LE(seen, longest) << c.fmt;
  }
}
