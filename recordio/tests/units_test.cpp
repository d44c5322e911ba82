// Units and files: lines into records, records into lines, the buffer, opening and closing.
#include "recordio/internal/units.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "recordio/internal/files.h"
#include "recordio/internal/lines.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using namespace recordio;
using testsupport::readfile;
using testsupport::tempdir;
using testsupport::writefile;

// Checks the layer below the statements: connectfile binds a path to a unit number, findunit gives
// its connection, readrecord and writerecord move lines through that connection's buffer, and
// disconnect writes out what is left and frees the number. Expected contents are spelled out as
// bytes, and files are read back directly to see what has reached the disk and when. The tests
// share one unit number, so each has to disconnect before the next connects. Work with signals,
// process limits or the console units runs in a child, which reports through its exit status.
constexpr int unit = 20;

// n lines "line 1" ... "line n", each with its line feed.
std::string numberedlines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

// Every record of a file, read on a unit with tab stops every `tabsize` columns.
std::vector<std::string> records(const std::string &path, int tabsize) {
  std::vector<std::string> out;
  // The function returns a value, so the fatal ASSERT macros cannot be used in it; a failed open
  // is reported with ADD_FAILURE and gives an empty list.
  if (connectfile(unit, path, false, default_createmode) != 0) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  connection *c = findunit(unit);
  std::string line;
  int code = 0;
  while ((code = readrecord(*c, line, tabsize)) == 0) out.push_back(line);
  // The loop stops at any nonzero code, so this tells a proper end from a read error that would
  // merely shorten the list.
  EXPECT_EQ(code, err_end_of_file);
  EXPECT_EQ(readrecord(*c, line, tabsize), err_end_of_file) << "the end stays the end";
  // Frees the unit, since callers use this function several times in a row with the same number.
  disconnect(*c);
  return out;
}

using lines = std::vector<std::string>;

TEST(Lines, CarriageReturnsAndTabs) {
  struct linecase {
    std::string_view chunk;
    int tabsize;
    std::string_view line;
  };
  // A tab adds tabsize - length % tabsize blanks, where length is that of the line so far. With
  // stops every 8 columns, "a" gets 7 blanks, while "12345678" already stands on a stop and gets a
  // full 8. Size 0 keeps the tabs as they are. Carriage returns are dropped before columns are
  // counted: "ab\r\tc" with size 4 is at length 2 and gets 2 blanks.
  const linecase cases[] = {
      {"a\tb", 8, "a       b"},
      {"1234567\tx", 8, "1234567 x"},
      {"12345678\tx", 8, "12345678        x"},
      {"\t\tx", 8, "                x"},
      {"a\tb", 4, "a   b"},
      {"abcd\te", 4, "abcd    e"},
      {"a\tb", 1, "a b"},
      {"a\tb", 0, "a\tb"},
      {"a\rb\r", 8, "ab"},
      {"ab\r\tc", 4, "ab  c"}, // a dropped carriage return takes no column
      {"\r\r", 8, ""},
      {"a\tb\rc\td", 4, "a   bc  d"},
      {"\ta\r\tb\r", 2, "  a b"},
      {"x\r", 0, "x"},
  };
  for (const linecase &c : cases) {
    std::string line;
    appendline(line, c.chunk, c.tabsize);
    EXPECT_EQ(line, c.line) << "chunk " << c.chunk << " tabsize " << c.tabsize;
  }
  // A line cut from several blocks counts its columns from the line's start.
  std::string line = "abc";
  // Three characters are already in the line, so the tab adds 8 - 3 = 5 blanks; counted from the
  // chunk's own start it would add 8.
  appendline(line, "\tz", 8);
  EXPECT_EQ(line, "abc     z");
}

TEST(Settings, Tabsize) {
  constexpr int bad = bad_tabsize;
  struct setting {
    const char *value;
    int tabsize;
  };
  const setting cases[] = {
      {nullptr, 8},
      {"", bad},
      {"4", 4},
      {"0", 0},
      {"16", 16},
      {"-4", bad},
      {"+4", bad},
      {" 4", bad},
      {"4 ", bad},
      {"abc", bad},
      {"4x", bad},
      {"0008", 8},
      {"1024", max_tabsize},
      {"1025", bad},
      {"999999999", bad},
      {"99999999999999999999", bad},
  };
  for (const setting &c : cases) {
    EXPECT_EQ(tabsize_of(c.value), c.tabsize) << (c.value ? c.value : "(unset)");
  }
}

// A later change to the environment does not change the run's tab stops.
TEST(Settings, TabsizeIsReadOnce) {
  // This call fixes the value if no earlier test has done so. The variable is then set to a number
  // that differs from it, 3 or else 5, so a second look at the environment would show.
  const int first = iotabsize();
  const char *before = std::getenv("TABSIZE");
  // A copy is needed because setenv may invalidate the text that getenv returned; the pointer
  // itself is used afterwards only to tell set from unset.
  const std::string kept = before ? before : "";
  ::setenv("TABSIZE", first == 3 ? "5" : "3", 1);
  EXPECT_EQ(iotabsize(), first);
  if (before) ::setenv("TABSIZE", kept.c_str(), 1);
  else ::unsetenv("TABSIZE");
}

TEST(Settings, CreateMode) {
  struct setting {
    const char *value;
    mode_t mode;
  };
  // The value is read as octal, with or without a leading 0, and only the permission bits are
  // kept, so 6777 becomes 0777. Five digits, a digit 8, a sign or a trailing blank make the whole
  // value invalid and give 0664, rather than the part that could be read.
  const setting cases[] = {
      {nullptr, 0664}, {"", 0664},     {"0600", 0600},  {"600", 0600},   {"7", 07},
      {"7777", 0777},  {"6777", 0777}, {"4644", 0644},  {"01234", 0664}, {"0608", 0664},
      {"0600 ", 0664}, {"-600", 0664}, {"0x1ff", 0664},
  };
  for (const setting &c : cases) {
    EXPECT_EQ(createmode_of(c.value), c.mode) << (c.value ? c.value : "(unset)");
  }
}

TEST(ReadingFiles, LineEnds) {
  tempdir dir;
  struct filecase {
    const char *name;
    std::string bytes;
    lines records;
  };
  // Only a line feed ends a record. What follows the last line feed is one more record if it holds
  // any byte, even a carriage return that is then dropped: "\r" gives one empty record and an
  // empty file gives none.
  const filecase cases[] = {
      {"line feeds", "1950 1.5\n1951 2.5\n", {"1950 1.5", "1951 2.5"}},
      {"carriage return and line feed", "1950 1.5\r\n1951 2.5\r\n", {"1950 1.5", "1951 2.5"}},
      {"last line without its line feed",
       "10.25 45.75\n10.75 45.75",
       {"10.25 45.75", "10.75 45.75"}},
      {"carriage returns alone make one record", "a\rb\rc\r", {"abc"}},
      {"carriage return inside a line", "ab\rcd\n", {"abcd"}},
      {"empty lines", "\n\nx\n\n", {"", "", "x", ""}},
      {"empty file", "", {}},
      {"a lone carriage return without a line feed", "\r", {""}},
      {"other control bytes and bytes above 127 as they stand",
       "a\x01\x0b\x0c\x0e b\n\xc3\xa9t\xc3\xa9 1950 2000 \x7f\n",
       {"a\x01\x0b\x0c\x0e b", "\xc3\xa9t\xc3\xa9 1950 2000 \x7f"}},
  };
  for (const filecase &c : cases) {
    writefile(dir.file("in"), c.bytes);
    EXPECT_EQ(records(dir.file("in"), default_tabsize), c.records) << c.name;
  }
}

TEST(ReadingFiles, TabsUnderTabsize) {
  tempdir dir;
  writefile(dir.file("tabs"), "\t1950\n12\t3.5\n1234567\t8\n1234567890\t1\n");
  // The ten digits of the last line are past the first stop, so the tab runs to column 16 and adds
  // 6 blanks.
  EXPECT_EQ(records(dir.file("tabs"), tabsize_of(nullptr)),
            (lines{"        1950", "12      3.5", "1234567 8", "1234567890      1"}));
  EXPECT_EQ(records(dir.file("tabs"), tabsize_of("0")),
            (lines{"\t1950", "12\t3.5", "1234567\t8", "1234567890\t1"}));
  // With stops every 4 columns the same ten characters run on to 12, which is 2 blanks, while the
  // seven of the third line get 1 under either setting.
  EXPECT_EQ(records(dir.file("tabs"), tabsize_of("4")),
            (lines{"    1950", "12  3.5", "1234567 8", "1234567890  1"}));
}

// Lines of every length up to twice the buffer, cut across its refills.
TEST(ReadingFiles, LinesAcrossTheBuffer) {
  tempdir dir;
  lines expected;
  std::string bytes;
  for (int i = 0; i < 400; ++i) {
    // Steps of 41 bytes keep shifting where a line lies against the buffer, so refills cut lines
    // at many different places.
    std::string line(static_cast<std::size_t>(i) * 41, // 0 to twice the buffer
                     static_cast<char>('a' + i % 26));
    expected.push_back(line);
    // Every third line ends in a carriage return and a line feed, so that pair can also be split
    // by a refill.
    bytes += line + (i % 3 == 0 ? "\r\n" : "\n");
  }
  // Three buffers long, so this record has to be gathered over several refills, and it ends with
  // the file instead of a line feed.
  expected.emplace_back(3 * filebuffer_size, 'z');
  bytes += expected.back(); // the last line, longer than the buffer, without a line feed
  writefile(dir.file("long"), bytes);
  EXPECT_EQ(records(dir.file("long"), default_tabsize), expected);
}

// A line too long for a record fails its read with err_record_length, at a
// file and at the console alike, before more of it than a line is read for
// has been taken: /dev/zero, whose line never ends, and a console input of
// bytes without a line end fail at once, in a process that has 64 MiB to
// spare. At the console the rest of the line is dropped when the next line
// is read, which is the line after it.
TEST(ReadingLines, PastARecordsLength) {
  const auto most = static_cast<std::size_t>(max_record_length);
  auto limited = [] {
    if (!testsupport::limitaddressspace(64L << 20)) std::_Exit(100);
  };
  auto r = testsupport::run([&] {
    limited();
    console::start();
    if (connectfile(unit, "/dev/zero", false, default_createmode) != 0) std::_Exit(101);
    std::string line;
    std::_Exit(readrecord(*findunit(unit), line, 8) == err_record_length ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0) << "/dev/zero";

  const std::string typed = std::string(3 * most, 'y') + "\nnext\n" + std::string(most, 'z') +
                            "\n" + std::string(most / 8 + 1, '\t') + "\nlast\n" +
                            std::string(5 * most, 'w');
  r = testsupport::run(
      [&] {
        limited();
        console::start();
        connection &c = consoleunit();
        std::string line;
        int fails = 0;
        if (readrecord(c, line, 8) != err_record_length) fails |= 1;
        if (readrecord(c, line, 8) != 0 || line != "next") fails |= 2;
        if (readrecord(c, line, 8) != 0 || line != std::string(most, 'z')) fails |= 4;
        if (readrecord(c, line, 8) != err_record_length) fails |= 8; // its tabs expanded
        if (readrecord(c, line, 8) != 0 || line != "last") fails |= 16;
        if (readrecord(c, line, 8) != err_record_length) fails |= 32; // no line end
        if (readrecord(c, line, 8) != err_end_of_file) fails |= 64;
        std::_Exit(fails);
      },
      typed);
  EXPECT_EQ(r.status, 0) << "the console";
}

TEST(WritingFiles, RecordsBecomeLines) {
  tempdir dir;
  ASSERT_EQ(connectfile(unit, dir.file("out"), true, default_createmode), 0);
  connection *c = findunit(unit);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(writerecord(*c, "first", true), 0);
  EXPECT_EQ(writerecord(*c, "", true), 0);
  EXPECT_EQ(writerecord(*c, "cr\r dropped\r", true), 0);
  // Passing false leaves out the line feed, so the next record continues the same line.
  EXPECT_EQ(writerecord(*c, "left open ", false), 0);
  EXPECT_EQ(writerecord(*c, "then closed", true), 0);
  EXPECT_EQ(readfile(dir.file("out")), "") << "nothing before the buffer is full";
  EXPECT_EQ(disconnect(*c), 0);
  EXPECT_EQ(findunit(unit), nullptr);
  // Five writes make four lines: the empty record is a line of its own, and the one left open
  // joins its successor.
  EXPECT_EQ(readfile(dir.file("out")), "first\n\ncr dropped\nleft open then closed\n");
}

// The buffer goes to the file each time it is full, and the rest at the close.
TEST(WritingFiles, BufferWrittenWhenFull) {
  tempdir dir;
  const std::string record(99, 'r'); // 100 bytes a line
  // The old contents are about 48,900 bytes, far more than one buffer, so anything left of them
  // after the first write would be seen.
  writefile(dir.file("out"), numberedlines(5000));
  ASSERT_EQ(connectfile(unit, dir.file("out"), true, default_createmode), 0);
  connection *c = findunit(unit);
  for (int i = 0; i < 81; ++i) ASSERT_EQ(writerecord(*c, record, true), 0);
  // The old lines are still whole: connecting for output does not empty the file, and neither do
  // records that only wait.
  EXPECT_EQ(readfile(dir.file("out")), numberedlines(5000)) << "8100 bytes wait in the buffer";
  // Record 82 brings the total to 8200 bytes, which is more than the buffer holds, so a full
  // buffer goes out and the remainder waits.
  ASSERT_EQ(writerecord(*c, record, true), 0);
  std::string all;
  for (int i = 0; i < 82; ++i) all += record + "\n";
  // The file ends exactly at a buffer's length, which may be in the middle of a record; the close
  // supplies the rest.
  EXPECT_EQ(readfile(dir.file("out")), all.substr(0, filebuffer_size))
      << "one full buffer written, and the old lines cut off after it";
  EXPECT_EQ(disconnect(*c), 0);
  EXPECT_EQ(readfile(dir.file("out")), all);
}

TEST(WritingFiles, ExistingFileReplacedOnlyWhenWritten) {
  tempdir dir;
  // A thousand old lines against ten new ones: if the file were overwritten without being cut, old
  // lines would follow the new.
  const std::string old = numberedlines(1000);
  writefile(dir.file("out"), old);
  ASSERT_EQ(ioopen(unit, dir.file("out"), "UNKNOWN", true), outcome_done);
  EXPECT_EQ(ioclose(unit), outcome_done);
  EXPECT_EQ(readfile(dir.file("out")), old) << "opened and closed with nothing written";

  ASSERT_EQ(ioopen(unit, dir.file("out"), "UNKNOWN", true), outcome_done);
  connection *c = findunit(unit);
  for (int i = 1; i <= 10; ++i) writerecord(*c, "new " + std::to_string(i), true);
  EXPECT_EQ(ioclose(unit), outcome_done);
  std::string expected;
  for (int i = 1; i <= 10; ++i) expected += "new " + std::to_string(i) + "\n";
  EXPECT_EQ(readfile(dir.file("out")), expected);
}

// Writing after reading replaces what follows the records read.
TEST(WritingFiles, WriteAfterRead) {
  tempdir dir;
  struct mixcase {
    const char *name;
    std::string before;
    int reads;
    std::string after;
  };
  // The cut comes after the last record handed out, even if the buffer has already taken in later
  // lines: after one read of "a\nb\nc\n", both b and c go. When the last line read had no line
  // feed, one is added first, so X does not run on into "last".
  const mixcase cases[] = {
      {"after the first record", "a\nb\nc\n", 1, "a\nX\n"},
      {"at the end", "a\nb\n", 2, "a\nb\nX\n"},
      {"after a last line without its line feed", "a\nlast", 2, "a\nlast\nX\n"},
      {"at the start", "a\nb\n", 0, "X\n"},
  };
  for (const mixcase &m : cases) {
    writefile(dir.file("mixed"), m.before);
    // Connected as an input, yet it can be written, because a regular file is opened for both when
    // its permissions allow.
    ASSERT_EQ(connectfile(unit, dir.file("mixed"), false, default_createmode), 0);
    connection *c = findunit(unit);
    std::string line;
    for (int i = 0; i < m.reads; ++i) EXPECT_EQ(readrecord(*c, line, 8), 0) << m.name;
    EXPECT_EQ(writerecord(*c, "X", true), 0);
    EXPECT_EQ(disconnect(*c), 0);
    EXPECT_EQ(readfile(dir.file("mixed")), m.after) << m.name;
  }
}

TEST(WritingFiles, ReadAfterWriteMeetsTheEnd) {
  tempdir dir;
  writefile(dir.file("f"), "old 1\nold 2\nold 3\n");
  ASSERT_EQ(connectfile(unit, dir.file("f"), false, default_createmode), 0);
  connection *c = findunit(unit);
  // Nothing has been read yet, so this record replaces the file from its start.
  EXPECT_EQ(writerecord(*c, "new", true), 0);
  std::string line;
  // After a write the position is the end of the file, and the three old lines are no longer there
  // to be read.
  EXPECT_EQ(readrecord(*c, line, 8), err_end_of_file);
  EXPECT_EQ(disconnect(*c), 0);
  EXPECT_EQ(readfile(dir.file("f")), "new\n");
}

TEST(Opening, Statuses) {
  tempdir dir;
  writefile(dir.file("there"), "x\n");
  struct opencase {
    std::string name;
    std::string_view status;
    int outcome;
  };
  // Case and trailing blanks in the status do not matter, but a leading blank does, and NEW is not
  // accepted. Names lose their blanks on both sides, so a name of blanks alone is refused like an
  // empty one.
  const opencase cases[] = {
      {dir.file("there"), "OLD", outcome_done},
      {dir.file("there"), "old  ", outcome_done},
      {"  " + dir.file("there") + "   ", "Old", outcome_done},
      {dir.file("there"), "UNKNOWN", outcome_done},
      {dir.file("there"), "unknown", outcome_done},
      {dir.file("missing"), "OLD", outcome_error},
      {dir.file("there"), " OLD", outcome_error},
      {dir.file("there"), "NEW", outcome_error},
      {dir.file("there"), "", outcome_error},
      {"", "UNKNOWN", outcome_error},
      {"     ", "UNKNOWN", outcome_error},
      {dir.path, "OLD", outcome_error},     // a directory
      {dir.path, "UNKNOWN", outcome_error},
  };
  for (const opencase &c : cases) {
    EXPECT_EQ(ioopen(unit, c.name, c.status, true), c.outcome) << "[" << c.name << "] " << c.status;
    // A refused open must leave no half-made connection behind on the unit.
    EXPECT_EQ(findunit(unit) != nullptr, c.outcome == outcome_done) << c.name;
    // Runs after failed opens too, where closing an unconnected unit does nothing.
    ioclose(unit);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing"))) << "OLD never creates";
}

TEST(Opening, ReopeningClosesFirst) {
  tempdir dir;
  ASSERT_EQ(ioopen(unit, dir.file("one"), "UNKNOWN", true), outcome_done);
  writerecord(*findunit(unit), "to one", true);
  ASSERT_EQ(ioopen(unit, dir.file("two"), "UNKNOWN", true), outcome_done);
  // The record was still waiting in the buffer, so finding it here proves that the second open
  // closed the first file and did not simply drop it.
  EXPECT_EQ(readfile(dir.file("one")), "to one\n");
  writerecord(*findunit(unit), "to two", true);
  EXPECT_EQ(ioclose(unit), outcome_done);
  EXPECT_EQ(readfile(dir.file("two")), "to two\n");
  EXPECT_EQ(ioclose(unit), outcome_done) << "closing a unit that is not connected does nothing";
}

// In a child: unit 6 given to a file is lost to the console for good.
TEST(Opening, ConsoleUnits) {
  tempdir dir;
  auto r = testsupport::run([&] {
    // Every failed check sets a bit of its own, so the exit status tells which ones failed;
    // together they stay below 64 and fit in a status.
    int fails = 0;
    if (ioopen(star, dir.file("star"), "UNKNOWN", true) != outcome_error) fails |= 1;
    if (!findunit(star)->console) fails |= 2;
    ioclose(6);
    if (findunit(6) == nullptr || !findunit(6)->console) fails |= 4; // closing leaves the console
    // Without an error branch, a failure here or in the write below would end the child with a
    // report, which the status and output checks then notice.
    if (ioopen(6, dir.file("six"), "UNKNOWN", false) != outcome_done) fails |= 8;
    if (iowrite(6, "('to the file')", {}, false) != outcome_done) fails |= 16;
    ioclose(6);
    // Closing the file does not return unit 6 to the console, so this write has nowhere to go and
    // fails.
    if (iowrite(6, "('nowhere')", {}, true) != outcome_error) fails |= 32;
    std::_Exit(fails);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(readfile(dir.file("six")), "to the file\n");
}

TEST(Opening, CreatedFileMode) {
  tempdir dir;
  // The process mask is fixed so that the expected modes do not depend on the environment of the
  // run.
  const mode_t saved = ::umask(022);
  struct modecase {
    const char *umaskvar;
    mode_t mode;
  };
  // UMASK gives the mode to create with, not a mask, and the process mask is then applied to it:
  // 0777 without 022 is 0755. Unset, or invalid as "9" and "07770" are, it means 0664, which
  // becomes 0644. Unlike TABSIZE it is looked up again at later opens, so the rows can change it.
  const modecase cases[] = {
      {nullptr, 0644}, {"0600", 0600}, {"0777", 0755}, {"640", 0640}, {"9", 0644}, {"07770", 0644},
  };
  const char *before = std::getenv("UMASK");
  const std::string kept = before ? before : "";
  int n = 0;
  for (const modecase &c : cases) {
    if (c.umaskvar) ::setenv("UMASK", c.umaskvar, 1);
    else ::unsetenv("UMASK");
    // Every row needs a new name, since the mode applies only when a file is created.
    std::string path = dir.file("new" + std::to_string(++n));
    ASSERT_EQ(ioopen(unit, path, "UNKNOWN", true), outcome_done);
    EXPECT_EQ(ioclose(unit), outcome_done);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well, so a stray one would fail the
    // comparison.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << (c.umaskvar ? c.umaskvar : "(unset)");
    EXPECT_EQ(st.st_size, 0);
  }
  if (before) ::setenv("UMASK", kept.c_str(), 1);
  else ::unsetenv("UMASK");
  ::umask(saved);
}

// A file that may be read but not written opens, for reading only.
TEST(Opening, ReadOnlyFile) {
  tempdir dir;
  const std::string path = dir.file("readonly");
  testsupport::writereadonly(path, "1950\n");
  auto r = testsupport::run([&] {
    // Root may write to files whatever their permission bits say, so the check would mean nothing
    // with those rights.
    testsupport::giveuproot();
    int opened = ioopen(unit, path, "OLD", true);
    connection *c = findunit(unit);
    bool canread = c && c->canread;
    bool canwrite = c && c->canwrite;
    std::string line;
    int read = c ? readrecord(*c, line, 8) : -1;
    const char answer[] = "x";
    std::array items{item(answer, 1)};
    int written = iowrite(unit, "(a)", items, true);
    // Packs the results into one status: the open's outcome from 64 up, then 32 for canread, 16
    // for canwrite, 8 for the right record, and the write's outcome in the lowest bits. The
    // expected sum has 0 in the place of canwrite.
    std::_Exit(opened * 64 + canread * 32 + canwrite * 16 + (read == 0 && line == "1950") * 8 +
               written);
  });
  EXPECT_EQ(r.status, outcome_done * 64 + 32 + 0 + 8 + outcome_error);
  EXPECT_EQ(readfile(path), "1950\n");
}

// A file unit's lines and records, with an interrupt waiting: the unit
// layer hands it up as io_interrupted and leaves the end of the run to the
// statements. In a child, since the interrupt stays.
TEST(Interrupts, HandedUpAsAnOutcome) {
  tempdir dir;
  writefile(dir.file("in"), "1950\n1951\n");
  auto r = testsupport::run(
      [&] {
        // Has to come before the signal is raised: by default SIGINT would end the child on the
        // spot.
        console::start();
        int fails = 0;
        // Status 100 lies outside what the five bits below can add up to, so a failed open is not
        // mistaken for a failed check.
        if (connectfile(unit, dir.file("in"), false, default_createmode) != 0) std::_Exit(100);
        connection *c = findunit(unit);
        std::string line;
        if (readrecord(*c, line, 8) != 0) fails |= 1;
        std::raise(SIGINT);
        // The second record is in the file, yet the waiting interrupt comes first. It is not used
        // up by being reported: the three calls after this one get it as well.
        if (readrecord(*c, line, 8) != io_interrupted) fails |= 2;
        if (writerecord(*c, "x", true) != io_interrupted) fails |= 4;
        if (readrecord(consoleunit(), line, 8) != io_interrupted) fails |= 8;
        if (writerecord(consoleunit(), "not shown", true) != io_interrupted) fails |= 16;
        std::_Exit(fails);
      },
      "typed\n");
  EXPECT_EQ(r.status, 0);
  // The record for the console was refused and not printed.
  EXPECT_EQ(r.output, "");
}

// A line whose end does not come is cut short by an interrupt that comes
// while it is read. (A line that never ends, as /dev/zero gives, is too
// long for a record long before.)
TEST(Interrupts, DuringALongLine) {
  auto r = testsupport::run([] {
    console::start();
    // A pipe that holds the start of a line whose end never comes.
    int ends[2];
    if (::pipe(ends) != 0 || ::write(ends[1], "the start of a line", 19) != 19) std::_Exit(101);
    const std::string pipe = "/proc/self/fd/" + std::to_string(ends[0]);
    if (connectfile(unit, pipe, false, default_createmode) != 0) std::_Exit(100);
    std::thread signaller([] {
      ::usleep(20000);
      ::kill(::getpid(), SIGTERM);
    });
    std::string line;
    int code = readrecord(*findunit(unit), line, 8);
    signaller.join();
    std::_Exit(code == io_interrupted ? 0 : 1);
  });
  EXPECT_EQ(r.status, 0);
}

// A write that fails (here at a file-size limit) leaves a regular file with
// the whole records that reached it, none cut, and nothing of what it held.
TEST(WritingFiles, FailedWriteCutsBackToTheLastWholeRecord) {
  tempdir dir;
  const std::string record(99, 'r'); // 100 bytes a line
  // Starts once from an empty file and once from 50000 old bytes, which already lie beyond the
  // limit set below.
  for (const std::string &old : {std::string(), std::string(50000, 'o')}) {
    writefile(dir.file("out"), old);
    // The size limit and the ignored signal stay with the child. Ignoring SIGXFSZ makes a write
    // past the limit fail with EFBIG instead of ending the process.
    auto r = testsupport::run([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{10050, 10050};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(100);
      if (connectfile(unit, dir.file("out"), true, default_createmode) != 0) std::_Exit(101);
      connection *c = findunit(unit);
      int code = 0;
      // A thousand records would be 100,000 bytes, so the limit is certain to be met. Buffering
      // delays the error: it is returned by a later record than the one that crosses the limit.
      for (int i = 0; i < 1000 && code == 0; ++i) code = writerecord(*c, record, true);
      // Leaves without disconnecting, so the cut back to whole records has to be done by the
      // failing write itself.
      std::_Exit(code == EFBIG ? 0 : 102);
    });
    EXPECT_EQ(r.status, 0) << old.size();
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += record + "\n";
    EXPECT_EQ(readfile(dir.file("out")), expected)
        << "10050 bytes reached the file; 10000 are whole records";
  }
}

// Blocks reserved ahead of a regular output's end while it is written are
// given back however its writing ends: closed, cut back, or cut by a write
// that failed at the file-size limit.
TEST(WritingFiles, NoBlocksLeftBeyondTheEnd) {
  const std::string record(99, 'r'); // 100 bytes a line
  struct ending {
    const char *how;
    off_t limit;  // the file-size limit, none when 0
    off_t cut;    // cut back to this many bytes, none when -1
    off_t length; // the file's length at the end
  };
  const ending endings[] = {
      {"closed", 0, -1, 300000},
      {"cut back", 0, 20000, 20000},
      {"a failed write", 250050, -1, 250000},
  };
  for (const ending &e : endings) {
    tempdir dir;
    auto r = testsupport::run([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(e.limit), static_cast<rlim_t>(e.limit)};
      if (e.limit != 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(100);
      if (connectfile(unit, dir.file("out"), true, default_createmode) != 0) std::_Exit(101);
      connection *c = findunit(unit);
      int code = 0;
      for (int i = 0; i < 3000 && code == 0; ++i) code = writerecord(*c, record, true);
      if (code != (e.limit != 0 ? EFBIG : 0)) std::_Exit(102);
      if (e.cut >= 0 && filecutback(*c, e.cut) != 0) std::_Exit(103);
      const int closed = disconnect(*c);
      std::_Exit(closed == 0 || e.limit != 0 ? 0 : 104);
    });
    EXPECT_EQ(r.status, 0) << e.how;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("out").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, e.length) << e.how;
    // A reservation takes at least a mebibyte beyond the end.
    EXPECT_LT(static_cast<off_t>(st.st_blocks) * 512, e.length + (off_t{1} << 20)) << e.how;
  }
}

// Outputs that are not regular files are never cut: every record arrives.
TEST(WritingFiles, OtherFilesAreNotCut) {
  ASSERT_EQ(connectfile(unit, "/dev/null", true, default_createmode), 0);
  connection *c = findunit(unit);
  EXPECT_TRUE(c->canwrite);
  // The 300 lines make 30,000 bytes, enough to write out the buffer several times.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(writerecord(*c, std::string(99, 'n'), true), 0);
  EXPECT_EQ(disconnect(*c), 0);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Opening the pipe by its descriptor path gives an output that cannot be shortened or
  // repositioned.
  ASSERT_EQ(connectfile(unit, "/dev/fd/" + std::to_string(ends[1]), true, default_createmode), 0);
  c = findunit(unit);
  EXPECT_EQ(writerecord(*c, "through", true), 0);
  EXPECT_EQ(writerecord(*c, "the pipe", true), 0);
  EXPECT_EQ(disconnect(*c), 0);
  ::close(ends[1]);
  char got[64];
  // One read is enough: both lines waited in the buffer and went out together at the disconnect,
  // 17 bytes in all.
  ssize_t k = ::read(ends[0], got, sizeof got);
  ::close(ends[0]);
  // A failed read returns -1, which is raised to 0 here; converted to size_t as it stands it would
  // become a huge length.
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(k, 0))),
            "through\nthe pipe\n");
}

// An input that is not a regular file is opened for reading only: a FIFO
// opened for writing as well would never come to its end.
TEST(Opening, OtherInputsForReadingOnly) {
  tempdir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK); // so that the open does not wait
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "1950\n", 5), 5);
  struct opencase {
    std::string name;
    bool create;
    bool canwrite;
  };
  // The two rows for /dev/null differ only in the create flag, which shows that the use asked for,
  // and not the device, decides whether writing is possible.
  const opencase cases[] = {
      {fifo, false, false},
      {"/dev/null", false, false},
      {"/dev/null", true, true},
  };
  for (const opencase &c : cases) {
    ASSERT_EQ(connectfile(unit, c.name, c.create, default_createmode), 0) << c.name;
    EXPECT_EQ(findunit(unit)->canwrite, c.canwrite)
        << c.name << (c.create ? " to write" : " to read");
    disconnect(*findunit(unit));
  }
  ::close(writer);
}

// A regular output file is locked while it is connected: another run, or
// another unit, cannot write it at the same time.
TEST(Opening, OutputLockedWhileConnected) {
  tempdir dir;
  const std::string path = dir.file("out");
  ASSERT_EQ(ioopen(unit, path, "UNKNOWN", true), outcome_done);
  // The second unit belongs to the same process. Locks that a process holds as a whole, such as
  // fcntl record locks, would let it through, so the refusal has to work between units too.
  EXPECT_EQ(connectfile(unit + 1, path, true, default_createmode), err_file_in_use);
  EXPECT_EQ(findunit(unit + 1), nullptr);
  EXPECT_EQ(connectfile(unit + 1, path, false, default_createmode), 0) << "inputs take no lock";
  disconnect(*findunit(unit + 1));
  EXPECT_EQ(ioclose(unit), outcome_done);
  EXPECT_EQ(connectfile(unit + 1, path, true, default_createmode), 0) << "free after the close";
  disconnect(*findunit(unit + 1));
}

} // namespace
