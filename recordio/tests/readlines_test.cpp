// Many lines of a file at once: the same lines, codes and place in the file
// as the lines read one by one.
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "recordio/blocks.h"
#include "recordio/internal/files.h"
#include "recordio/internal/units.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using namespace recordio;
using testsupport::readfile;
using testsupport::tempdir;
using testsupport::writefile;

constexpr int unit = 21;
constexpr std::int64_t all = std::int64_t{1} << 40;

using lines = std::vector<std::string>;

// What a unit gave: its lines, the code that ended them, whether the last had no line feed.
struct reading {
  lines got;
  int code = 0;
  bool lastopen = false;
  bool operator==(const reading &) const = default;
};

std::ostream &operator<<(std::ostream &os, const reading &r) {
  os << r.got.size() << " lines, code " << r.code << (r.lastopen ? ", last open" : "");
  for (std::size_t i = 0; i < r.got.size() && i < 4; ++i)
    os << " [" << r.got[i].substr(0, 40) << "]";
  return os;
}

connection *openunit(const std::string &path) {
  if (connectfile(unit, path, false, default_createmode) != 0) return nullptr;
  return findunit(unit);
}

// The file's lines read one by one.
reading onebyone(connection &c, int tabsize) {
  reading r;
  std::string line;
  while ((r.code = readrecord(c, line, tabsize)) == 0) r.got.push_back(line);
  r.lastopen = c.lastopen;
  return r;
}

// How many lines at once: at most `count`, fewer once they hold `bytes`
// characters; `between` lines read one by one after each call; whether the
// ends of lines may be left to be found after the call.
struct plan {
  std::int64_t count;
  std::size_t bytes;
  int between;
  bool defer = false;
};

// The file's lines read many at a time as `p` says; each call's lines are
// checked against its limits.
reading manyatonce(connection &c, int tabsize, const plan &p) {
  reading r;
  lineblock block;
  for (;;) {
    r.code = filereadlines(c, block, p.count, p.bytes, tabsize, p.defer);
    for (std::size_t run = 0; run < block.uncut.size(); ++run) block.cutrun(run);
    std::size_t held = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
      EXPECT_EQ(block.at(i).back(), '\n') << "line " << r.got.size() + 1;
      EXPECT_LT(held, p.bytes) << "a line beyond the characters asked for";
      held += block.line(i).size();
      r.got.emplace_back(block.line(i));
    }
    EXPECT_LE(static_cast<std::int64_t>(block.size()), p.count);
    EXPECT_EQ(block.linechars(), held);
    if (r.code != 0) break;
    EXPECT_TRUE(static_cast<std::int64_t>(block.size()) == p.count || held >= p.bytes)
        << "a call stopped short of its limits";
    std::string line;
    for (int k = 0; k < p.between && r.code == 0; ++k) {
      if ((r.code = readrecord(c, line, tabsize)) == 0) r.got.push_back(line);
    }
    if (r.code != 0) break;
  }
  r.lastopen = c.lastopen;
  std::string line;
  if (r.code == err_end_of_file) {
    EXPECT_EQ(readrecord(c, line, tabsize), err_end_of_file) << "the end stays the end";
  }
  return r;
}

// A line of 'x' up to `at`, where `tail` begins.
void lineuntil(std::string &s, std::size_t at, std::string_view tail) {
  s.append(at - s.size(), 'x');
  s.append(tail);
}

std::string numbered(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// The lines of `s`, each with a carriage return before its line feed.
std::string crlf(const std::string &s) {
  std::string out;
  for (char ch : s) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// Lines of many lengths, some with carriage returns and tabs, so that the
// pieces read end at every kind of place.
std::string mixed() {
  std::string s;
  for (int i = 0; i < 12000; ++i) {
    std::string line(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26));
    if (i % 7 == 0) line.insert(line.size() / 2, "\r");
    if (i % 11 == 0) line.insert(line.size() / 3, "\t");
    if (i % 13 == 0) line += "\r";
    s += line + "\n";
  }
  return s;
}

// Line ends, carriage returns and tabs just before and after where the
// pieces of a call that starts at the file's beginning end.
std::string atpieceends() {
  std::vector<std::size_t> ends;
  for (std::size_t at = 0, size = filebuffer_size; ends.size() < 6;
       size = std::min(2 * size, bulkpiece)) {
    at += size;
    ends.push_back(at);
  }
  std::string s;
  lineuntil(s, ends[0] - 1, "\n");   // the last byte of a piece
  lineuntil(s, ends[1] - 1, "\r\n"); // a carriage return last, its line feed first in the next
  lineuntil(s, ends[2] - 1, "\tz\n");
  lineuntil(s, ends[3], "\n"); // a line feed first
  lineuntil(s, ends[4] - 2, "\t\r\t\n");
  lineuntil(s, ends[5] + 1, "\n");
  return s + "open";
}

// Lines longer than the largest piece, with tabs and carriage returns in them.
std::string longlines() {
  std::string s(2 * bulkpiece + 17, 'l');
  s[5] = '\t';
  s[bulkpiece] = '\r';
  s[2 * bulkpiece + 3] = '\t';
  s += "\nshort\n";
  s += std::string(bulkpiece, 'm') + "\r\n";
  s += std::string(3 * bulkpiece, 'n');
  return s;
}

TEST(ReadingManyLines, SameAsOneByOne) {
  tempdir dir;
  struct filecase {
    const char *name;
    std::string bytes;
  };
  const filecase files[] = {
      {"numbered lines", numbered(3000)},
      {"carriage returns inside and at the ends", "a\rb\r\nc\r\r\n\r\nd\r"},
      {"a carriage return before every line feed", crlf(numbered(3000))},
      {"tabs", "\t1950\n12\t3.5\n1234567\t8\n\t\t\n12345678\tx\n"},
      {"no final line feed", "x\ny"},
      {"a last line without its line feed that cleaning shortens", "x\ny\r\r\r"},
      {"the same after many lines", numbered(3000) + "y\r\rz\r\r"},
      {"empty file", ""},
      {"empty lines", "\n\n\n"},
      {"a lone carriage return", "\r"},
      {"many lengths", mixed()},
      {"ends of pieces", atpieceends()},
      {"lines longer than a piece", longlines()},
  };
  const plan plans[] = {
      {all, bulkpiece * 64, 0}, // everything at once
      {1, bulkpiece, 0},        // a line each
      {7, bulkpiece, 1},        // counted, a line read between
      {all, 100, 2},            // a small budget
      {all, bulkpiece + 3, 0},  // a budget beyond a piece
      {all, 1, 0},              // a line each, by the budget
      {3000, 60000, 1},
  };
  for (const filecase &f : files) {
    writefile(dir.file("in"), f.bytes);
    for (int tabsize : {0, 8, 3}) {
      connection *c = openunit(dir.file("in"));
      ASSERT_NE(c, nullptr);
      const reading expected = onebyone(*c, tabsize);
      disconnect(*c);
      for (plan p : plans) {
        for (bool defer : {false, true}) {
          p.defer = defer;
          c = openunit(dir.file("in"));
          EXPECT_EQ(manyatonce(*c, tabsize, p), expected)
              << f.name << ", TABSIZE " << tabsize << ", count " << p.count << ", bytes " << p.bytes
              << ", between " << p.between << (defer ? ", ends deferred" : "");
          disconnect(*c);
        }
      }
    }
  }
}

// A line whose record would be longer than a record may be, or whose bytes
// pass what a line is read for, fails with err_record_length after the
// lines before it, read one by one or many at once.
TEST(ReadingManyLines, LinesAboutARecordsLength) {
  const auto most = static_cast<std::size_t>(max_record_length);
  std::string halfreturns; // a record's length once its carriage returns are dropped
  for (std::size_t k = 0; k < most; k += 2) halfreturns += "\rcc";
  struct filecase {
    const char *name;
    std::string bytes;
    int tabsize;
    std::size_t lines; // read before the code
    int code;
  };
  const filecase files[] = {
      {"lines as long as a record", std::string(most, 'a') + "\nb\n" + std::string(most, 'c'), 8, 3,
       err_end_of_file},
      {"a line one past", numbered(50) + std::string(most + 1, 'a') + "\nb\n", 8, 50,
       err_record_length},
      {"a last line one past, no line feed", "x\n" + std::string(most + 1, 'z'), 8, 1,
       err_record_length},
      {"within once its carriage returns are dropped", halfreturns + "\r\nd\n", 8, 2,
       err_end_of_file},
      {"past once its tabs are expanded", std::string(most / 8 + 1, '\t') + "\ne\n", 8, 0,
       err_record_length},
      {"its tabs kept", std::string(most / 8 + 1, '\t') + "\ne\n", 0, 2, err_end_of_file},
      {"more bytes than a line is read for", "f\n" + std::string(2 * most + 1, '\r') + "\ng\n", 8,
       1, err_record_length},
  };
  const plan plans[] = {
      {all, bulkpiece * 64, 0}, {1, bulkpiece, 0}, {7, bulkpiece, 1}, {all, 100, 2}};
  tempdir dir;
  for (const filecase &f : files) {
    writefile(dir.file("in"), f.bytes);
    connection *c = openunit(dir.file("in"));
    ASSERT_NE(c, nullptr);
    const reading expected = onebyone(*c, f.tabsize);
    disconnect(*c);
    EXPECT_EQ(expected.got.size(), f.lines) << f.name;
    EXPECT_EQ(expected.code, f.code) << f.name;
    for (plan p : plans) {
      for (bool defer : {false, true}) {
        p.defer = defer;
        c = openunit(dir.file("in"));
        EXPECT_EQ(manyatonce(*c, f.tabsize, p), expected)
            << f.name << ", count " << p.count << ", bytes " << p.bytes << ", between " << p.between
            << (defer ? ", ends deferred" : "");
        disconnect(*c);
      }
    }
  }
}

// Lines that need no cleaning are left in runs whose ends are found after
// the call; a line with a carriage return or a tab is cut at once.
TEST(ReadingManyLines, DeferredEndsFoundAfterTheCall) {
  tempdir dir;
  writefile(dir.file("in"), numbered(3000) + "a\tb\n" + numbered(10));
  connection *c = openunit(dir.file("in"));
  ASSERT_NE(c, nullptr);
  lineblock block;
  EXPECT_EQ(filereadlines(*c, block, all, bulkpiece * 64, 8, true), err_end_of_file);
  ASSERT_EQ(block.size(), 3011u);
  EXPECT_FALSE(block.uncut.empty());
  for (std::size_t run = 0; run < block.uncut.size(); ++run) block.cutrun(run);
  EXPECT_EQ(block.line(0), "line 1");
  EXPECT_EQ(block.line(2999), "line 3000");
  EXPECT_EQ(block.line(3000), "a       b");
  EXPECT_EQ(block.line(3010), "line 10");
  disconnect(*c);
}

// Two units read at once on two threads, every line cleaned: each reader
// keeps its own bytes, so that neither takes the other's lines.
TEST(ReadingManyLines, UnitsOnThreadsCleanTheirOwnLines) {
  tempdir dir;
  std::string texts[2];
  for (int t = 0; t < 2; ++t) {
    for (int i = 1; i <= 4000; ++i) {
      texts[t] += "unit " + std::to_string(t) + " line " + std::to_string(i) + "\r\n";
    }
    writefile(dir.file("in" + std::to_string(t)), texts[t]);
  }
  connection *units[2] = {};
  for (int t = 0; t < 2; ++t) {
    ASSERT_EQ(connectfile(unit + t, dir.file("in" + std::to_string(t)), false, default_createmode),
              0);
    units[t] = findunit(unit + t);
  }
  bool same[2] = {};
  auto readall = [&](int t) {
    connection &c = *units[t];
    same[t] = true;
    lineblock block;
    for (int round = 0; round < 100 && same[t]; ++round) {
      std::string got;
      filerewind(c);
      while (filereadlines(c, block, all, 1000, 8) == 0) {
        for (std::size_t i = 0; i < block.size(); ++i) got += std::string(block.line(i)) + "\r\n";
      }
      for (std::size_t i = 0; i < block.size(); ++i) got += std::string(block.line(i)) + "\r\n";
      same[t] = got == texts[t];
    }
  };
  std::thread other(readall, 1);
  readall(0);
  other.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
  for (connection *c : units) disconnect(*c);
}

// A file that cannot be read further fails at the same line, with the same
// code: the descriptor is replaced by a folder's once the buffer holds the
// file's first block.
TEST(ReadingManyLines, ReadErrorAtTheSameLine) {
  tempdir dir;
  writefile(dir.file("in"), numbered(3000));
  ::mkdir(dir.file("folder").c_str(), 0755);
  auto broken = [&] {
    connection *c = openunit(dir.file("in"));
    std::string line;
    EXPECT_EQ(readrecord(*c, line, 8), 0);
    int folder = ::open(dir.file("folder").c_str(), O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(::dup2(folder, c->fd), c->fd);
    ::close(folder);
    return c;
  };
  connection *c = broken();
  const reading expected = onebyone(*c, 8);
  disconnect(*c);
  EXPECT_EQ(expected.code, EISDIR);
  EXPECT_GT(expected.got.size(), 100u);
  c = broken();
  reading r;
  lineblock block;
  r.code = filereadlines(*c, block, all, bulkpiece, 8);
  for (std::size_t i = 0; i < block.size(); ++i) r.got.emplace_back(block.line(i));
  disconnect(*c);
  EXPECT_EQ(r, expected);
}

// The unit after many lines: its count of lines, the place of a failure,
// the next record read, and on a FIFO, which is read line by line, the same.
TEST(ReadingManyLines, TheUnitStandsWhereOneByOneLeavesIt) {
  tempdir dir;
  const std::string bytes = numbered(500) + "last";
  struct step {
    std::int64_t count;
    std::size_t bytes;
  };
  const step steps[] = {{1, 100}, {200, 1u << 20}, {all, 50}, {all, 1u << 20}, {all, 1u << 20}};
  struct seen {
    std::vector<std::size_t> sizes;
    std::vector<int> codes;
    std::vector<std::int64_t> places;
    lines next; // the record a formatted read takes after each step
    std::int64_t failedline = 0;
    bool operator==(const seen &) const = default;
  };
  auto run = [&](const std::string &path, int writer) {
    seen s;
    EXPECT_EQ(ioopen(unit, path, "OLD", true), outcome_done);
    if (writer >= 0) {
      EXPECT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(writer);
    }
    lineblock block;
    for (const step &st : steps) {
      int code = ioreadlines(unit, block, st.count, st.bytes);
      s.sizes.push_back(block.size());
      s.codes.push_back(code);
      s.places.push_back(ioplaceof(unit).line);
      if (code != 0) {
        EXPECT_EQ(iosettle(code, "READ", unit, false, true), outcome_end);
        s.failedline = iolastfailure().line;
        break;
      }
      std::array<char, 12> text{};
      const std::array items{item(text.data(), static_cast<int>(text.size()))};
      ioread(unit, "(a)", items, true, true);
      s.next.emplace_back(text.data(), text.size());
    }
    ioclose(unit);
    return s;
  };
  writefile(dir.file("file"), bytes);
  const seen fromfile = run(dir.file("file"), -1);
  EXPECT_EQ(fromfile.sizes, (std::vector<std::size_t>{1, 200, 7, 290}));
  EXPECT_EQ(fromfile.next[0], "line 2      ");
  EXPECT_EQ(fromfile.next[2], "line 211    ");
  EXPECT_EQ(fromfile.codes.back(), err_end_of_file);
  EXPECT_EQ(fromfile.failedline, 501);

  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK); // so that the open does not wait
  ASSERT_GE(writer, 0);
  EXPECT_EQ(run(fifo, writer), fromfile);
}

// Writing after many lines replaces what follows the last line held, and
// a last line without its line feed is given one first.
TEST(ReadingManyLines, WritingGoesOnFromTheLastLineHeld) {
  tempdir dir;
  struct writecase {
    std::string bytes;
    std::int64_t count;
    std::string after;
  };
  const writecase cases[] = {
      {"a\nb\nc\n", 1, "a\nX\n"},
      {"a\nb", 2, "a\nb\nX\n"},
      {numbered(3000), 2000, numbered(2000) + "X\n"},
  };
  for (const writecase &w : cases) {
    writefile(dir.file("io"), w.bytes);
    ASSERT_EQ(connectfile(unit, dir.file("io"), false, default_createmode), 0);
    connection *c = findunit(unit);
    lineblock block;
    EXPECT_EQ(filereadlines(*c, block, w.count, bulkpiece, 8), 0);
    EXPECT_EQ(writerecord(*c, "X", true), 0);
    disconnect(*c);
    EXPECT_EQ(readfile(dir.file("io")), w.after) << w.bytes.substr(0, 20);
  }
}

// An interrupt that has come stops the lines before they are read. In a
// child, since the interrupt stays.
TEST(ReadingManyLines, InterruptBeforeTheRead) {
  tempdir dir;
  writefile(dir.file("in"), numbered(10));
  auto r = testsupport::run([&] {
    console::start();
    if (ioopen(unit, dir.file("in"), "OLD", true) != outcome_done) std::_Exit(100);
    lineblock block;
    int fails = 0;
    if (ioreadlines(unit, block, 2, 100) != 0 || block.size() != 2) fails |= 1;
    std::raise(SIGINT);
    if (ioreadlines(unit, block, 2, 100) != io_interrupted) fails |= 2;
    if (block.size() != 0 || ioplaceof(unit).line != 2) fails |= 4;
    std::_Exit(fails);
  });
  EXPECT_EQ(r.status, 0);
}

} // namespace

// A regular file taken back to its start gives its lines again from the
// first, counted from there; another file cannot be.
TEST(Rewinding, ReadsAgainFromTheFirstLine) {
  tempdir dir;
  writefile(dir.file("in"), numbered(5000) + "open");
  ASSERT_EQ(ioopen(unit, dir.file("in"), "OLD", true), outcome_done);
  EXPECT_TRUE(ioplaceof(unit).regular);
  lineblock block;
  EXPECT_EQ(ioreadlines(unit, block, all, 1u << 20), err_end_of_file);
  EXPECT_EQ(block.size(), 5001u);
  EXPECT_EQ(iorewind(unit), 0);
  EXPECT_EQ(ioplaceof(unit).line, 0);
  EXPECT_EQ(ioreadlines(unit, block, 2, 1u << 20), 0);
  EXPECT_EQ(block.line(0), "line 1");
  EXPECT_EQ(ioplaceof(unit).line, 2);
  std::array<char, 8> text{};
  const std::array items{item(text.data(), static_cast<int>(text.size()))};
  EXPECT_EQ(ioread(unit, "(a)", items, true, true), outcome_done);
  EXPECT_EQ(std::string(text.data(), text.size()), "line 3  ");
  ioclose(unit);

  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(ioopen(unit, fifo, "OLD", true), outcome_done);
  EXPECT_FALSE(ioplaceof(unit).regular);
  EXPECT_EQ(iorewind(unit), ESPIPE);
  ioclose(unit);
  ::close(writer);
}
