// The format scan as a trace of records, the control items on a record,
// and formats of any bytes at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "recordio/format_parse.h"
#include "recordio/internal/format_scan.h"
#include "recordio/iocodes.h"

namespace recordio {
namespace {

// The letter a stand-in transfer writes for an item under each descriptor.
char letter(fmtop op) {
  switch (op) {
  case fmtop::I: return 'i';
  case fmtop::F: return 'f';
  case fmtop::A: return 'a';
  case fmtop::L: return 'l';
  default: return '#';
  }
}

// Writes `items` items under `format` the way a write statement does, with
// one letter per item in place of its field, and returns the records: each
// one followed by "|" when it gets a line end or "$" when it does not. An
// error shows as "!" and its code after the unfinished record. The item
// kinds cycle, since the descriptor is chosen by position alone.
std::string trace(const std::string &format, int items) {
  fmtprog prog;
  if (int code = fmtparse(format.data(), static_cast<int>(format.size()), prog)) {
    return "parse " + std::to_string(code);
  }
  const itemkind kinds[] = {itemkind::integer, itemkind::real, itemkind::character};
  record rec;
  record_begin_output(rec);
  fmtscan scan;
  fmtstart(scan, prog);
  std::string out;
  auto end_record = [&] {
    out += record_text(rec);
    out += rec.modes.dollar ? '$' : '|';
    record_begin_output(rec);
  };
  for (int k = 0; k <= items; ++k) {
    for (;;) {
      scanstep step = k < items ? fmtdata(scan, rec, kinds[k % 3]) : fmtfinish(scan, rec);
      if (step.event == scanevent::endrecord) {
        end_record();
        continue;
      }
      if (step.event == scanevent::error) {
        return out + std::string(record_text(rec)) + "!" + std::to_string(step.code);
      }
      if (step.event == scanevent::data) record_put(rec, std::string(1, letter(step.desc->op)));
      if (step.event == scanevent::done) end_record();
      break;
    }
  }
  return out;
}

// `depth` groups nested inside the outer parentheses around `inner`.
std::string nested(int depth, const std::string &inner) {
  return "(" + std::string(static_cast<std::size_t>(depth), '(') + inner +
         std::string(static_cast<std::size_t>(depth), ')') + ")";
}

struct traced {
  std::string format;
  int items;
  std::string records;
};

TEST(FormatScan, RecordsWrittenUnderAFormat) {
  const traced cases[] = {
      {"(i5,12f7.2)", 13, "iffffffffffff|"},
      {"(i5,12f7.2)", 14, "iffffffffffff|i|"},
      {"(i5,12f7.2)", 1, "i|"},
      // The format ends after six values: the seventh meets i5 on a new record.
      {"(i5,6f7.2)", 13, "iffffff|ifffff|"},
      {"(i5,2(6f7.2))", 13, "iffffffffffff|"},
      {"(i5/(6f7.2))", 13, "i|ffffff|ffffff|"},
      {"(4x,i4,10f8.3/(8x,10f8.3))", 26,
       "    iffffffffff|        ffffffffff|        fffff|"},
      // Exactly ten values: the slash ends the record and an empty one follows.
      {"(4x,i4,10f8.3/(8x,10f8.3))", 11, "    iffffffffff||"},
      {"(4x,i4,10f8.3/(8x,10f8.3))", 1, "    i|"},
      // Nested repeats, and reversion to the last first-level group entered,
      // with its repeat count restored.
      {"(2(i1,2(f,a1)))", 10, "ifafaifafa|"},
      {"(2(i1,2(f,a1)))", 12, "ifafaifafa|if|"},
      {"(i1,2(f,a1))", 9, "ifafa|fafa|"},
      {"(i1,2(f,a1))", 10, "ifafa|fafa|f|"},
      {"(i1,2(f,2(a1)))", 8, "ifaafaa|f|"},
      {"(i1,(f),(a1))", 5, "ifa|a|a|"},
      {"(l1,3(i1,:,'-'))", 3, "li-i|"},
      // Strings after the last item are written; a colon stops that.
      {"(i5,' mm')", 1, "i mm|"},
      {"(i1,:,' mm')", 1, "i|"},
      {"(i1,:,' mm')", 2, "i mm|i|"},
      {"(i1,2(' x'))", 1, "i x x|"},
      {"(3i1,' x')", 1, "i|"},
      {"(1x,'Number of grid points to process: ',i5)", 1,
       " Number of grid points to process: i|"},
      // Slashes.
      {"(/)", 0, "||"},
      {"(2/)", 0, "|||"},
      {"(i1,/)", 1, "i||"},
      {"(i1,3/i1)", 2, "i|||i|"},
      {"(i1/)", 2, "i||i||"},
      // After "$" every record ended gets no line end, earlier ones keep theirs.
      {"(/1x,'ab',t10,'==> ',$)", 0, "| ab      ==> $"},
      {"('a'/'b',$)", 0, "a|b$"},
      {"('a',$/'b')", 0, "a$b$"},
      {"(i1,\\)", 2, "i$i$"},
      // Position items on output: a move that no character follows adds
      // nothing, T0 is column 1, TL stops at column 1.
      {"(i1,10x)", 1, "i|"},
      {"(i1,t5,'x',tl2,'y')", 1, "i  yx|"},
      {"(t0,'a',t1,'b')", 0, "b|"},
      {"('abc',tl9,'x',tr1,'y')", 0, "xby|"},
      // Items and a format without a data descriptor: one record per pass
      // until a pass after a reversion has handed out nothing.
      {"(1x)", 1, "|!10006"},
      {"('ab')", 2, "ab|ab!10006"},
      {"()", 1, "|!10006"},
      {"(/)", 1, "|||!10006"},
      {"(i1/(1x))", 2, "i||!10006"},
      {"('ab')", 0, "ab|"},
      // Endless control runs end in an error, also after the last item.
      {"(999999999(999999999(1x)))", 1, "!10006"},
      {"(i1,999999999(999999999(1x)))", 1, "i!10006"},
      // Groups nest 20 deep; entering a 21st level fails, after the items
      // before it have been written (inside a group, nested(20) is 21 deep).
      {nested(20, "i1"), 1, "i|"},
      {nested(20, "i1"), 3, "i|i|i|"},
      {nested(20, "i1,' x'"), 1, "i x|"},
      {"(i1," + nested(20, "f") + ")", 2, "i!10015"},
      {"(i1,'a'," + nested(20, "f") + ")", 1, "ia!10015"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format + " with " + std::to_string(c.items) + " items");
    EXPECT_EQ(trace(c.format, c.items), c.records);
  }
}

// A slash repeated without end gives as many record ends as a control run
// may hold, then the error.
TEST(FormatScan, RecordEndsInARowAreBounded) {
  fmtprog prog;
  ASSERT_EQ(fmtparse("(999999999/)", 12, prog), 0);
  record rec;
  record_begin_output(rec);
  fmtscan scan;
  fmtstart(scan, prog);
  long ends = 0;
  scanstep step;
  while ((step = fmtfinish(scan, rec)).event == scanevent::endrecord) ++ends;
  EXPECT_EQ(step.event, scanevent::error);
  EXPECT_EQ(step.code, err_format);
  EXPECT_EQ(ends, max_control_run);
}

struct positioned {
  std::string format;
  std::int64_t pos;
};

// On input, strings are skipped and nothing is stored in the record.
TEST(FormatScan, ControlItemsOnAnInputRecord) {
  const std::string line = "abcdefghij";
  const positioned cases[] = {
      {"(t5)", 4},       {"(t0)", 0},         {"(5x,tl2)", 3},    {"(tl3)", 0},
      {"(tr20)", 20},    {"('abc')", 3},      {"(3hxyz,x)", 4},   {"(t8,tl3,tr1)", 5},
      {"(8x,t2)", 1},    {"(sp,bz,2p,$)", 0}, {"(2x,/)", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    fmtprog prog;
    ASSERT_EQ(fmtparse(c.format.data(), static_cast<int>(c.format.size()), prog), 0);
    record rec;
    record_begin_input(rec, line);
    fmtscan scan;
    fmtstart(scan, prog);
    scanstep step;
    while ((step = fmtfinish(scan, rec)).event == scanevent::endrecord) {
      record_begin_input(rec, line);
    }
    EXPECT_EQ(step.event, scanevent::done);
    EXPECT_EQ(rec.pos, c.pos);
    EXPECT_EQ(std::string_view(rec.buf).substr(0, line.size()), line);
  }
}

struct moded {
  std::string format;
  bool plus, blankzero;
  int scale;
  bool dollar;
};

// Modes hold for the rest of the statement, across records.
TEST(FormatScan, ModesSetByControlItems) {
  const moded cases[] = {
      {"(sp)", true, false, 0, false},      {"(sp,s)", false, false, 0, false},
      {"(sp/ss)", false, false, 0, false},  {"(sp/)", true, false, 0, false},
      {"(bz)", false, true, 0, false},      {"(bz,bn)", false, false, 0, false},
      {"(p)", false, false, 1, false},      {"(-2p/)", false, false, -2, false},
      {"(3p,0p)", false, false, 0, false},  {"($)", false, false, 0, true},
      {"(\\,/)", false, false, 0, true},
  };
  for (bool input : {false, true}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(c.format + (input ? " on input" : " on output"));
      fmtprog prog;
      ASSERT_EQ(fmtparse(c.format.data(), static_cast<int>(c.format.size()), prog), 0);
      record rec;
      if (input) {
        record_begin_input(rec, "line");
      } else {
        record_begin_output(rec);
      }
      fmtscan scan;
      fmtstart(scan, prog);
      while (fmtfinish(scan, rec).event == scanevent::endrecord) {
      }
      EXPECT_EQ(rec.modes.plus, c.plus);
      EXPECT_EQ(rec.modes.blankzero, c.blankzero);
      EXPECT_EQ(rec.modes.scale, c.scale);
      EXPECT_EQ(rec.modes.dollar, c.dollar);
    }
  }
}

// The columns one pass of the format can reach at most (saturating at a
// trillion), so that output is only tried where the records stay small.
std::int64_t pass_extent(const fmtprog &prog) {
  constexpr std::int64_t huge = 1'000'000'000'000;
  std::vector<std::int64_t> sums{0};
  std::vector<int> repeats; // of the groups open
  for (const auto &it : prog.items) {
    std::int64_t add = 0;
    switch (it.op) {
    case fmtop::group:
      sums.push_back(0);
      repeats.push_back(it.r);
      continue;
    case fmtop::groupend: {
      std::int64_t inner = sums.back();
      sums.pop_back();
      const int r = repeats.back();
      repeats.pop_back();
      add = inner > huge / r ? huge : inner * r;
      break;
    }
    case fmtop::T:
    case fmtop::TR:
    case fmtop::X: add = it.n; break;
    case fmtop::string: add = it.textlen; break;
    default: add = is_data_descriptor(it.op) ? it.r : 0; break;
    }
    sums.back() = std::min(huge, sums.back() + add);
  }
  return sums.back();
}

// Runs a statement of `items` items to its end, with one column per item
// standing in for its field; returns 0 or the error code.
int run_statement(const fmtprog &prog, record &rec, bool input, int items,
                  const std::string &line) {
  auto next_record = [&] {
    if (input) {
      record_begin_input(rec, line);
    } else {
      record_begin_output(rec);
    }
  };
  rec.modes = editmodes{};
  next_record();
  fmtscan scan;
  fmtstart(scan, prog);
  const long most_events = (items + 1) * (max_control_run + 1);
  long events = 0;
  for (int k = 0; k <= items; ++k) {
    for (;;) {
      if (++events > most_events) return -1;
      scanstep step = k < items ? fmtdata(scan, rec, itemkind::real) : fmtfinish(scan, rec);
      if (step.event == scanevent::endrecord) {
        next_record();
        continue;
      }
      if (step.event == scanevent::error) return step.code;
      if (step.event == scanevent::data) {
        if (!is_data_descriptor(step.desc->op)) return -2;
        if (input) {
          record_tab_right(rec, 1);
        } else {
          record_put(rec, "x");
        }
      }
      break;
    }
  }
  return 0;
}

// Pieces that formats are made of, for texts that get past the parser often.
const char *const pieces[] = {
    "(", ")", "(", ")", "2(", "99(", ",", " ", "i5", "i", "f7.2", "f", "e12.4e3",
    "g", "a", "a3", "l2", "q", "x", "7x", "t3", "tl2", "tr4", "/", "3/", ":", "$", "\\",
    "sp", "s", "bz", "-1p", "'ab'", "''''", "2hxy", "\t", "12",
};

// Whatever 30 characters are typed as a format, parsing and a statement
// with items end, with values or with one of the errors a format can raise.
TEST(FormatScan, AnyTypedTextEnds) {
  const std::string alphabet =
      "((())),,,''\"/:$\\  \t.+-0123456789iIfFeEdDgGaAlLxXtTrRsSpPbBnNzZqQhH";
  std::mt19937 gen(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  fmtprog prog;
  record rec;
  std::string line(80, ' ');
  int parsed = 0;
  for (int sample = 0; sample < 40000; ++sample) {
    // Raw bytes, characters of formats, or pieces of formats.
    std::string text;
    switch (sample % 4) {
    case 0:
      while (text.size() < 30) text += static_cast<char>(byte(gen));
      if (sample % 8 == 0) text[0] = '(';
      break;
    case 1:
      text = "(";
      while (text.size() < 30) text += alphabet[pick(gen)];
      break;
    default:
      text = "(";
      while (text.size() < 24) text += pieces[piece(gen)];
      text.resize(24);
      text += "))))))";
      break;
    }
    for (char &c : line) c = static_cast<char>(byte(gen));
    SCOPED_TRACE(::testing::PrintToString(text));

    int code = fmtparse(text.data(), 30, prog);
    ASSERT_TRUE(code == 0 || (code >= err_format && code <= err_nonrepeatable)) << code;
    if (code != 0) continue;
    ++parsed;
    ASSERT_FALSE(prog.items.empty());
    ASSERT_EQ(prog.items.back().op, fmtop::end);
    for (bool input : {true, false}) {
      if (!input && pass_extent(prog) > 100000) continue;
      int rc = run_statement(prog, rec, input, 40, line);
      ASSERT_TRUE(rc == 0 || rc == err_format || rc == err_group_overflow) << rc;
    }
  }
  // Enough samples must get past the parser for the scan to be tried.
  EXPECT_GT(parsed, 2000);
}

} // namespace
} // namespace recordio
