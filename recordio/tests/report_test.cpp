// Ends of a run, in a child process: the I/O error report, the stop, the pause,
// console statements, and an interrupt while a file is written.
#include "recordio/statements.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "recordio/iocodes.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using namespace recordio;
using testsupport::readfile;
using testsupport::returned_status;
using testsupport::tempdir;
using testsupport::writefile;

constexpr int unit = 10;
// The exit status of a run that a failure report ended.
constexpr int report_status = 255;
// The last line of every report, after which the run waits for input.
const std::string press = "Press RETURN to quit the program.\n";

// The report of a failure that has a message of the library's own. The statement is given as the
// report shows it, for example "READ(UNIT=10,...".
std::string numbered(const char *message, const char *statement) {
  return std::string("? Run-time error in the I/O library:\n? ") + message + "\n? " + statement +
         "\n" + press;
}

// The report of a failed system call. The text comes from strerror, so the expected lines follow
// the platform's wording.
std::string system(int errnum, const char *statement) {
  return std::string("? System Error:\n? ") + std::strerror(errnum) + "\n? " + statement + "\n" +
         press;
}

struct reportcase {
  const char *name;
  // Runs in the child. The statements have no error branch, so the failing one is expected to end
  // the run inside the body.
  std::function<void()> body;
  // What the child's console gives. When empty, the console is at its end at once, which also ends
  // the report's wait for RETURN.
  std::string input;
  std::string output;
};

TEST(Report, ExactLines) {
  tempdir dir;
  const std::string missing = dir.file("missing");
  const std::string there = dir.file("there");
  writefile(there, "1950\n");
  std::int32_t v = 0;
  const std::array items{item(v)};
  const reportcase cases[] = {
      {"write on a unit not connected", [&] { iowrite(unit, "(i5)", items, false); }, "",
       numbered("File not open for write", "WRITE(UNIT=10,...")},
      {"read on a unit not connected", [&] { ioread(unit, "(i5)", items, false, false); }, "",
       numbered("File not open for read", "READ(UNIT=10,...")},
      {"missing file", [&] { ioopen(unit, missing, "OLD", false); }, "",
       system(ENOENT, "OPEN(UNIT=10,...")},
      {"directory", [&] { ioopen(unit, dir.path.string(), "OLD", false); }, "",
       system(EISDIR, "OPEN(UNIT=10,...")},
      {"empty file name", [&] { ioopen(unit, "   ", "UNKNOWN", false); }, "",
       numbered("Bad file specification", "OPEN(UNIT=10,...")},
      {"file name holding a NUL",
       [&] { ioopen(unit, there + std::string("\0x", 2), "OLD", false); }, "",
       numbered("Bad file specification", "OPEN(UNIT=10,...")},
      {"end of file, no branch",
       [&] {
         ioopen(unit, there, "OLD", false);
         ioread(unit, "(i5)", items, false, false);
         ioread(unit, "(i5)", items, false, false);
       },
       "", numbered("Attempt to read past end of file", "READ(UNIT=10,...")},
      {"end of file, end branch only in a list-directed read",
       [&] {
         ioopen(unit, there, "OLD", false);
         ioread(unit, listdirected, items, false, true);
         ioread(unit, "(i5)", items, false, false);
       },
       "", numbered("Attempt to read past end of file", "READ(UNIT=10,...")},
      {"bad format on the console", [&] { iowrite(star, "(i5", items, false); }, "",
       numbered("Format string has unmatched parens", "WRITE(UNIT=*,...")},
      {"bad number at the console", [&] { ioread(star, listdirected, items, false, false); },
       "abc\n", numbered("Illegal character in numeric input", "READ(UNIT=*,...")},
      {"end of console input", [&] { ioread(star, listdirected, items, false, false); }, "",
       numbered("Attempt to read past end of file", "READ(UNIT=*,...")},
      {"unit 6 is output only", [&] { ioread(6, "(i5)", items, false, false); }, "",
       numbered("File not open for read", "READ(UNIT=6,...")},
      {"unit 5 is input only", [&] { iowrite(5, "(i5)", items, false); }, "",
       numbered("File not open for write", "WRITE(UNIT=5,...")},
      {"disk full at the close",
       [] {
         ioopen(unit, "/dev/full", "UNKNOWN", false);
         iowrite(unit, "('waits in the buffer')", {}, false);
         ioclose(unit);
       },
       "", system(ENOSPC, "CLOSE(UNIT=10,...")},
      {"disk full when the buffer is written",
       [] {
         ioopen(unit, "/dev/full", "UNKNOWN", false);
         const std::string record(5000, 'r');
         std::array records{item(record.data(), 5000)};
         for (;;) iowrite(unit, "(a)", records, false);
       },
       "", system(ENOSPC, "WRITE(UNIT=10,...")},
      {"output file another run holds",
       [&] {
         ioopen(unit + 1, dir.file("held"), "UNKNOWN", false);
         ioopen(unit, dir.file("held"), "UNKNOWN", false);
       },
       "", numbered("File is in use by another run", "OPEN(UNIT=10,...")},
      {"abort without a statement", [] { ioabort(err_no_buffer, "READ", unit); }, "",
       numbered("Buffer allocation failed", "READ(UNIT=10,...")},
      {"a record longer than its limit", [] { iowrite(star, "(t1048577,'x')", {}, false); }, "",
       numbered("Record longer than 1048576 characters", "WRITE(UNIT=*,...")},
      {"a line longer than a record",
       [] {
         char answer[8];
         ioread(star, "(a)", std::array{item(answer, 8)}, false, false);
       },
       std::string(3 << 20, 'y') + "\n",
       numbered("Record longer than 1048576 characters", "READ(UNIT=*,...")},
      {"the program's own lines",
       [] {
         const std::array<std::string_view, 2> lines{"first line", "second line"};
         iofail(lines);
       },
       "", "? first line\n? second line\n" + press},
      {"end of input at the pause", [] { iopause("*** stop ***"); }, "",
       " *** stop ***\n" + numbered("Attempt to read past end of file", "READ(UNIT=*,...")},
  };
  for (const reportcase &c : cases) {
    auto r = testsupport::run(c.body, c.input);
    EXPECT_EQ(r.status, report_status) << c.name;
    EXPECT_EQ(r.output, c.output) << c.name;
  }
}

// A statement that runs out of memory fails with "Buffer allocation failed":
// with its error branch it returns 1 and the next statement goes on.
TEST(Report, NoMemoryForTheRecord) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a limit on the address space";
#else
  // A record of a million characters in a process that may take a quarter
  // of a megabyte more than it holds. The process is a fresh one, run from
  // the start: a child of this one could take its parent's free memory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto limited = [](bool err) {
    if (!testsupport::limitaddressspace(256L << 10)) std::_Exit(3);
    iounattended(); // the report on standard error, where the death test reads
    const int outcome = iowrite(star, "(t1000000,'x')", {}, err);
    const int after = iowrite(star, "('after')", {}, false);
    std::_Exit(outcome == outcome_error && after == outcome_done ? 0 : 4);
  };
  EXPECT_EXIT(limited(true), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(limited(false), testing::ExitedWithCode(report_status),
              "\\? Run-time error in the I/O library:\n\\? Buffer allocation failed\n"
              "\\? WRITE\\(UNIT=\\*,\\.\\.\\.\n");
#endif
}

// A file that may not be written fails at its first write.
TEST(Report, ReadOnlyFileAtTheFirstWrite) {
  tempdir dir;
  const std::string path = dir.file("readonly");
  testsupport::writereadonly(path, "old\n");
  auto r = testsupport::run([&] {
    // Root may write to a file whatever its permissions, so the write would not fail without this.
    testsupport::giveuproot();
    // The open itself must succeed on a file that may only be read; status 4 marks one that came
    // back with another outcome.
    if (ioopen(unit, path, "OLD", false) != outcome_done) std::_Exit(4);
    iowrite(unit, "('new')", {}, false);
  });
  EXPECT_EQ(r.status, report_status);
  EXPECT_EQ(r.output, numbered("File not open for write", "WRITE(UNIT=10,..."));
  EXPECT_EQ(readfile(path), "old\n");
}

// The report writes out and closes the files before it shows its lines.
TEST(Report, FilesWrittenOutFirst) {
  tempdir dir;
  const std::string path = dir.file("out");
  auto r = testsupport::run([&] {
    ioopen(unit, path, "UNKNOWN", false);
    // The slash ends a record, so one statement writes two lines. Unit 10 is never closed here,
    // which leaves writing them out to the report.
    iowrite(unit, "('one'/'two')", {}, false);
    iowrite(star, "('shown before')", {}, false);
    // Unit 11 was never connected, so this is the statement that fails and starts the report.
    iowrite(11, "('x')", {}, false);
  });
  EXPECT_EQ(r.status, report_status);
  EXPECT_EQ(r.output, "shown before\n" + numbered("File not open for write", "WRITE(UNIT=11,..."));
  EXPECT_EQ(readfile(path), "one\ntwo\n");
}

// The report waits for a line before the run ends.
TEST(Report, WaitsForALine) {
  // start leaves the child running, where run waits for its end, so the test can look at it during
  // the wait.
  auto c = testsupport::start([] { ioabort(err_end_of_file, "READ", star); });
  ASSERT_TRUE(testsupport::readuntil(c, press));
  EXPECT_TRUE(testsupport::stillrunning(c, 100));
  testsupport::send(c, "\n");
  EXPECT_EQ(testsupport::finish(c), report_status);
}

// Whatever is typed at the pause is dropped: a line too long for a record
// ends the pause as well, and the report's wait for Return takes such a
// line, or bytes that never end one, after at most what a line is read for.
TEST(Report, WaitsEndAtALineTooLongForARecord) {
  const std::string typed(5 << 20, 'y');
  auto r = testsupport::run([] { iopause("*** stop ***"); }, typed);
  EXPECT_EQ(r.status, returned_status);
  EXPECT_EQ(r.output, " *** stop ***\n");
  r = testsupport::run([] { ioabort(err_end_of_file, "READ", star); }, typed);
  EXPECT_EQ(r.status, report_status);
}

TEST(Stop, TextFilesAndStatus) {
  tempdir dir;
  const std::string path = dir.file("out");
  struct stopcase {
    const char *text;
    std::string shown;
  };
  // Only an empty text or exactly one blank shows nothing. Two blanks count as text and are shown
  // with a line feed.
  const stopcase cases[] = {{" ", ""}, {"", ""}, {"x", "x\n"}, {"  ", "  \n"}, {"done", "done\n"}};
  for (const stopcase &c : cases) {
    auto r = testsupport::run([&] {
      ioopen(unit, path, "UNKNOWN", false);
      iowrite(unit, "('kept')", {}, false);
      // No ioclose comes before it, so "kept" reaches the file only if the stop writes out the
      // open units.
      iostop(c.text);
    });
    EXPECT_EQ(r.status, 0) << "[" << c.text << "]";
    EXPECT_EQ(r.output, c.shown) << "[" << c.text << "]";
    EXPECT_EQ(readfile(path), "kept\n") << "the stop writes out the files";
  }
}

TEST(Pause, ShowsItsRecordAndWaitsForALine) {
  auto c = testsupport::start([] {
    // Gives two empty records, one ended by the slash and one by the end of the statement: the two
    // line feeds that begin the expected output.
    iowrite(star, "(/)", {}, false);
    iopause("*** stop Lorvantessim ***");
    iowrite(star, "('went on')", {}, false);
    iostop(" ");
  });
  ASSERT_TRUE(testsupport::readuntil(c, " *** stop Lorvantessim ***\n"));
  EXPECT_TRUE(testsupport::stillrunning(c, 100));
  // What is typed does not matter to the pause; any line lets the run go on.
  testsupport::send(c, "whatever is typed\n");
  EXPECT_EQ(testsupport::finish(c), 0);
  EXPECT_EQ(c.output, "\n\n *** stop Lorvantessim ***\nwent on\n");
}

// A prompt left open is on the console before the read waits; the answer's
// tabs and carriage return are cleaned like a file's.
TEST(Console, PromptThenAnswer) {
  auto c = testsupport::start([] {
    char answer[20];
    std::array items{item(answer, 20)};
    // The slash gives the empty first line, 1x and the text fill columns 1 to 15, and t20 puts the
    // arrow at column 20 after four blanks. The $ leaves the line open, so the answer is typed
    // behind it.
    iowrite(star, "(/1x,'Enter the name',t20,'==> ',$)", {}, false);
    // The line "a\tb\r" loses its carriage return and its tab fills up to column 8, so b stands in
    // column 9 and 11 blanks pad the item to 20.
    ioread(star, "(a)", items, false, false);
    iowrite(star, "('[',a,']')", items, false);
    std::int32_t year = 0;
    std::array years{item(year)};
    // The first pass skips the empty line and fails on "1950.0", which is no integer, so "again"
    // is shown once. The second skips another empty line, takes 1950 and ignores 1951.
    while (ioread(star, listdirected, years, true, false) != outcome_done) {
      iowrite(star, "('again')", {}, false);
    }
    iowrite(6, "(i5)", years, false);
    iowrite(0, "('unit 0')", {}, false);
    iostop(" ");
  });
  ASSERT_TRUE(testsupport::readuntil(c, "==> "));
  EXPECT_TRUE(testsupport::stillrunning(c, 50));
  testsupport::send(c, "a\tb\r\n\n1950.0\n\n  1950 1951\n");
  EXPECT_EQ(testsupport::finish(c), 0);
  EXPECT_EQ(c.output,
            "\n Enter the name    ==> [a       b           ]\nagain\n 1950\nunit 0\n");
}

// An interrupt while a long loop writes a file: the run ends at the next
// record with status 128 + the signal number, and the file holds whole
// records only, each one that the loop wrote, in order.
TEST(Interrupt, DuringALongWriteToAFile) {
  tempdir dir;
  const std::string path = dir.file("out");
  // Lets the child tell the parent that the loop is well under way, so the signal cannot come too
  // early.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  constexpr int before_signal = 20000;
  auto c = testsupport::start([&] {
    ::close(ready[0]);
    iostart(0, nullptr);
    ioopen(unit, path, "UNKNOWN", false);
    // Endless on purpose: only the interrupt can end this run.
    for (std::int32_t n = 1;; ++n) {
      std::array items{item(n)};
      iowrite(unit, "('record ',i9,' of the loop')", items, false);
      if (n == before_signal) {
        testsupport::writeall(ready[1], "r");
      }
    }
  });
  ::close(ready[1]);
  char byte = 0;
  // Waits for the child's byte. The parent has closed its own writing end, so a child that dies
  // early gives 0 here and not an endless wait.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(c.pid, SIGINT);
  EXPECT_EQ(testsupport::finish(c), 128 + SIGINT);

  const std::string text = readfile(path);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::size_t at = 0;
  std::int32_t n = 0;
  // Rebuilds each record from its number and steps on by its 29 characters, so a record that is
  // missing, doubled, cut or out of order fails at its number.
  while (at < text.size()) {
    ++n;
    char expected[64];
    std::snprintf(expected, sizeof expected, "record %9d of the loop\n", n);
    ASSERT_EQ(text.compare(at, std::strlen(expected), expected), 0) << "record " << n;
    at += std::strlen(expected);
  }
  // The first 20000 writes had returned before the byte was sent, so they must all be in the file,
  // including those still in the buffer when the signal came.
  EXPECT_GE(n, before_signal);
}

// A signal while the console waits for a line ends the wait and the run.
TEST(Interrupt, DuringTheWaitAtThePause) {
  tempdir dir;
  const std::string path = dir.file("out");
  auto c = testsupport::start([&] {
    iostart(0, nullptr);
    ioopen(unit, path, "UNKNOWN", false);
    iowrite(unit, "('written')", {}, false);
    iopause("waiting");
    // Reached only if the pause returns, which the signal must prevent; status 5 would show it.
    std::_Exit(5);
  });
  // The signal may be sent only once the pause has shown its line, or it could arrive before the
  // wait it is meant to end.
  ASSERT_TRUE(testsupport::readuntil(c, " waiting\n"));
  EXPECT_TRUE(testsupport::stillrunning(c, 50));
  ::kill(c.pid, SIGTERM);
  EXPECT_EQ(testsupport::finish(c), 128 + SIGTERM);
  // Neither a close nor a stop was reached, so the record is there because the interrupted run
  // wrote out its files.
  EXPECT_EQ(readfile(path), "written\n");
}

} // namespace
