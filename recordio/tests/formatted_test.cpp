// The formatted-record core on records of the caller's own: the same records
// as the statements, also from several threads at once, and the count of
// records a read crosses.
#include "recordio/editapart.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "recordio/blocks.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"
#include "recordio/testing/yearrecord.h"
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
