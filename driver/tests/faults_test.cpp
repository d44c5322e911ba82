// Whole runs of queens under faults: year spans that wrap, a store far larger
// than the data, closed and broken descriptors, signals, odd files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/tests/runqueens.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using queenstest::casedir;
using testsupport::readfile;
using testsupport::tempdir;
using testsupport::writefile;

namespace {

// Runs queens in `dir` with `input` on its standard input; `inchild` runs in
// the child just before the program starts, to close, redirect or limit what
// the program inherits.
testsupport::programrun runwith(const fs::path &dir, const std::string &input,
                                const std::function<void()> &inchild = {}) {
  const fs::path in = dir / ".stdin";
  writefile(in, input);
  return testsupport::runprogram(queenstest::queens, {}, dir, in, [&inchild] {
    if (inchild) inchild();
    alarm(testsupport::child_time_limit); // a run that hangs ends with SIGALRM
  });
}

// The answers of one run, one a line, and the Return at the pause.
std::string answers(const std::string &coord, const std::string &monthly, const std::string &iyr1,
                    const std::string &iyr2, const std::string &out, const std::string &option) {
  return coord + "\n" + monthly + "\n" + iyr1 + "\n" + iyr2 + "\n(i5,12f7.2)\n" + out + "\n" +
         option + "\n\n";
}

// A process limit on the address space, for a run that must stay within it.
// AddressSanitizer's shadow memory asks for more address space than such a
// limit leaves: a sanitized build runs without it.
void limitmemory(long bytes) {
#if !defined(__SANITIZE_ADDRESS__)
  rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(RLIMIT_AS, &limit);
#else
  (void)bytes;
#endif
}

// A folder holding the input files of the golden case `name`.
struct casefolder : tempdir {
  casefolder(const std::string &test, const std::string &name = "grid3x3_option0")
      : tempdir("queens-faults-" + test) {
    for (const char *file : {"grid.coord", "grid.monthly"}) {
      fs::copy_file(casedir / name / file, path / file);
    }
  }
};

std::string golden(const std::string &name, const std::string &file) {
  return readfile(casedir / name / ("expected." + file));
}

// The year fields of a smoothed file under (i5,...) replaced by `year`.
std::string withyears(const std::string &text, const std::string &year) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    std::string line = text.substr(at, lf - at);
    if (line.find("Queens Case") == std::string::npos) line.replace(0, 5, year);
    out += line + "\n";
    at = lf + 1;
  }
  return out;
}

// The months of a span are 32-bit arithmetic, and the store, the reading and
// the writing all follow them: nmon / 12 year records per block.
TEST(YearSpans, StoreReadingAndWritingFollowTheMonths) {
  struct spancase {
    const char *name;
    const char *golden; // the case whose files, option and console the run shares
    const char *option;
    const char *iyr1;
    const char *iyr2;
    std::string output;
    std::string errors; // the diagnostics: a year field not the one asked for, NaN weights
  };
  // Every correlation of a span without months is NaN.
  const std::string nanweights =
      "queens: 9 grid points have NaN normalised weights: 1, 2, 3, 4, 5, ...\n";
  const spancase cases[] = {
      // (-2147483648 - 2147483647 + 1) x 12 wraps to 24: two records a block,
      // years too wide for i5.
      {"wraps to two years", "grid3x3_option0", "0", "2147483647", "-2147483648",
       withyears(golden("grid3x3_option0", "grid.smoothed"), "*****"),
       "queens: grid.monthly, line 2: the record's year 1950 is not the year asked for, "
       "2147483647\nqueens: 18 year records name another year than the one asked for\n"},
      // (2147483647 - (-2147483648) + 1) x 12 wraps to 0: headers alone.
      {"wraps to none", "nmon0", "1", "-2147483648", "2147483647",
       golden("nmon0", "grid.smoothed"), nanweights},
      // 357913942 x 12 wraps to 8: no whole year, headers alone.
      {"wraps to eight months", "nmon0", "1", "1", "357913942",
       golden("nmon0", "grid.smoothed"), nanweights},
      {"last year before the first", "nmon0", "1", "1950", "1949",
       golden("nmon0", "grid.smoothed"), nanweights},
  };
  for (const spancase &c : cases) {
    casefolder run("span", c.golden);
    auto r = runwith(run.path,
                     answers("grid.coord", "grid.monthly", c.iyr1, c.iyr2, "out", c.option));
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.console, golden(c.golden, "console")) << c.name;
    EXPECT_EQ(readfile(run.path / "out"), c.output) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
  }
}

// 12 x (-200000000 - 1 + 1) wraps to 1894967296 months: a store of 68 GB
// for nine grid points, which is either refused or fails at the first block;
// nothing is written past it.
TEST(YearSpans, SpanTooLargeForTheData) {
  casefolder run("hugespan");
  auto r = runwith(run.path, answers("grid.coord", "grid.monthly", "1", "-200000000", "out", "0"));
  EXPECT_EQ(r.status, 255) << r.console;
  EXPECT_NE(r.console.find(
                "? Sizing the store for the monthly data\nPress RETURN to quit the program.\n"),
            std::string::npos)
      << r.console;
  EXPECT_FALSE(fs::exists(run.path / "out"));
}

// A last year mistyped (9930 for 1930) asks for a store of 768 MB for 2000
// grid points: the run fails at the first block without touching it.
TEST(Store, MemoryFollowsTheData) {
  tempdir run("queens-faults-typo");
  std::string coords;
  for (int i = 0; i < 2000; ++i) {
    coords += std::to_string(10.25 + 0.5 * (i % 50)) + " " + std::to_string(45.25 + 0.5 * (i / 50)) + "\n";
  }
  writefile(run.path / "grid.coord", coords);
  const std::string year = "    1   1.00   2.00   3.00   4.00   5.00   6.00   7.00   8.00   9.00  10.00  11.00  12.00\n";
  writefile(run.path / "grid.monthly", "    1 header\n" + year + year);
  auto r = runwith(run.path, answers("grid.coord", "grid.monthly", "1930", "9930", "out", "0"));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.console.find("? Attempt to read past end of file\n? READ(UNIT=10,..."),
            std::string::npos)
      << r.console;
  EXPECT_LT(r.maxrss_kib, 200 * 1024) << "peak resident memory in KiB";
}

// A run whose answers and console are pipes of the test: queens started in
// `dir` after `inchild`.
testsupport::child startqueens(const fs::path &dir, const std::function<void()> &inchild = {}) {
  return testsupport::start([dir, inchild] {
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (inchild) inchild();
    execl(queenstest::queens.c_str(), queenstest::queens.c_str(), static_cast<char *>(nullptr));
    _exit(121);
  });
}

// The exit status of a child that ends within `ms` milliseconds with its
// input still open (-1 when it has not ended by then; it is then killed).
int endswithin(testsupport::child &c, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    int wstatus = 0;
    if (waitpid(c.pid, &wstatus, WNOHANG) == c.pid) {
      testsupport::closeinput(c);
      close(c.out);
      return testsupport::endstatus(wstatus);
    }
    usleep(10000);
  }
  kill(c.pid, SIGKILL);
  testsupport::finish(c);
  return -1;
}

// A record holds at most 1048576 characters. A record format whose year
// records would be longer, typed at the dialogue, ends the run with the I/O
// error report at the first such record, on one thread and on several, in a
// process that may take 256 MiB: the output keeps the whole records before
// it, and nothing larger than a record is ever held.
TEST(RecordLength, FormatPastTheLimitEndsTheRun) {
  const std::string report = "? Run-time error in the I/O library:\n"
                             "? Record longer than 1048576 characters\n"
                             "? WRITE(UNIT=10,...\n"
                             "Press RETURN to quit the program.\n";
  for (const char *format : {"(999999999x,i5,12f7.2)", "(i5,12(f7.2,:,999999999x))",
                             "(t1048489,i5,12f7.2)", "(i5,12f0.999999999)"}) {
    for (const char *threads : {"1", "4"}) {
      casefolder run("recordlength");
      const std::string given =
          std::string("grid.coord\ngrid.monthly\n1950\n1951\n") + format + "\nout\n0\n\n";
      auto r = runwith(run.path, given, [threads] {
        setenv("QUEENS_THREADS", threads, 1);
        limitmemory(256L << 20);
      });
      EXPECT_EQ(r.status, 255) << format << " on " << threads;
      EXPECT_TRUE(r.console.ends_with(report)) << r.console;
      EXPECT_NE(r.errors.find("queens: out, line 2: Record longer than 1048576 characters\n"),
                std::string::npos)
          << r.errors;
      EXPECT_EQ(readfile(run.path / "out"),
                golden("grid3x3_option0", "grid.smoothed").substr(0, 101))
          << format << " on " << threads;
    }
  }
}

// The peak resident memory of a run, in KiB, taken at its pause (the run's
// own: its process's before the program started is not counted).
long peakatthepause(const fs::path &dir, const std::string &format, const char *threads) {
  auto child = startqueens(dir, [threads] {
    setenv("QUEENS_THREADS", threads, 1);
    alarm(testsupport::child_time_limit);
  });
  std::string given = answers("grid.coord", "grid.monthly", "1950", "1951", "out", "0");
  given.replace(given.find("(i5,12f7.2)"), 11, format);
  testsupport::send(child, given.substr(0, given.size() - 1)); // all but the Return at the pause
  long peak = -1;
  if (testsupport::readuntil(child, "*** stop Lorvantessim ***")) {
    const std::string status = readfile("/proc/" + std::to_string(child.pid) + "/status");
    const std::size_t at = status.find("VmHWM:");
    if (at != std::string::npos) peak = std::atol(status.c_str() + at + 6);
  }
  testsupport::send(child, "\n");
  EXPECT_EQ(testsupport::finish(child), 0) << format;
  return peak;
}

// Year records of just a record's length are written, one statement at a
// time: the run holds a few records more than a run of short records does,
// not the grid points' blocks of them (18 MiB here), whatever its threads.
TEST(RecordLength, RecordsAtTheLimitInBoundedMemory) {
  for (const char *threads : {"1", "4"}) {
    casefolder run("atthelimit");
    const long plain = peakatthepause(run.path, "(i5,12f7.2)", threads);
    const long peak = peakatthepause(run.path, "(t1048488,i5,12f7.2)", threads);
    ASSERT_GT(plain, 0);
    EXPECT_LT(peak - plain, 8 * 1024) << "more peak resident memory in KiB on " << threads;
    const std::string out = readfile(run.path / "out");
    EXPECT_EQ(out.size(), 9 * (101 + 2 * (1048576 + 1))) << threads;
    const std::string year = out.substr(101, 1048577); // the first year record
    EXPECT_EQ(year.find_first_not_of(' '), 1048488u) << threads;
    EXPECT_EQ(year.substr(1048487, 5), " 1950") << threads;
    EXPECT_EQ(year.back(), '\n') << threads;
  }
}

// Lines of a file or of the console longer than a record end the run with
// the report at the read that meets them, before more of them than a line is
// read for is held: a coordinate file that is /dev/zero, a monthly data file
// with a long header line, a console whose bytes never end a line. A year
// answer too long for a record is one that is not an integer: it is asked
// for again, and the run goes on with the next line.
TEST(RecordLength, LinesPastTheLimit) {
  const std::string longline(3 << 20, 'l');
  struct linecase {
    const char *name;
    std::string answers;
    std::string statement; // of the report, or empty for a run that completes
    std::string diagnostic;
  };
  const linecase cases[] = {
      {"coordinates from /dev/zero", "/dev/zero\n", "READ(UNIT=10,...",
       "queens: /dev/zero, line 1: grid point 1: Record longer than 1048576 characters\n"},
      {"a long coordinate line", "long.coord\n", "READ(UNIT=10,...",
       "queens: long.coord, line 3: grid point 3: Record longer than 1048576 characters\n"},
      {"a long header line", answers("grid.coord", "long.monthly", "1950", "1951", "out", "0"),
       "READ(UNIT=10,...",
       "queens: long.monthly, line 1: grid point 1, its header line: Record longer than 1048576 "
       "characters\n"},
      {"a long file name answer", longline + "\n", "READ(UNIT=*,...", ""},
      {"a year answer too long",
       answers("grid.coord", "grid.monthly", longline + "\n1950", "1951", "out", "0"), "", ""},
  };
  for (const linecase &c : cases) {
    casefolder run("longlines");
    writefile(run.path / "long.coord", "10.25 45.25\n10.75 45.25\n11.25 " + longline + "\n");
    writefile(run.path / "long.monthly", "    1   10.25   45.25  test cell" + longline + "\n" +
                                             readfile(run.path / "grid.monthly").substr(33));
    auto r = runwith(run.path, c.answers, [] { limitmemory(256L << 20); });
    if (c.statement.empty()) {
      EXPECT_EQ(r.status, 0) << c.name;
      EXPECT_EQ(readfile(run.path / "out"), golden("grid3x3_option0", "grid.smoothed")) << c.name;
      continue;
    }
    EXPECT_EQ(r.status, 255) << c.name;
    EXPECT_NE(r.console.find("? Record longer than 1048576 characters\n? " + c.statement + "\n"),
              std::string::npos)
        << c.name << ": " << r.console.substr(0, 300);
    EXPECT_EQ(r.errors, c.diagnostic) << c.name;
  }
}

// Opens and closes the other end of a FIFO, so that a thread of the test
// still waiting in its open (the run failed before it opened the FIFO) goes on.
void releasefifo(const fs::path &fifo, int access) {
  signal(SIGPIPE, SIG_IGN); // a writer released so meets no reader
  int fd = open(fifo.c_str(), access | O_NONBLOCK);
  if (fd >= 0) close(fd);
}

// A grid of 2000 grid points, 40 by 50, with two years each, and the file
// that a whole run with option 0 makes of it.
struct biggrid : tempdir {
  std::string smoothed;
  explicit biggrid(const std::string &test) : tempdir("queens-faults-" + test) {
    std::string coords;
    std::string monthly;
    char line[160];
    for (int i = 0; i < 2000; ++i) {
      std::snprintf(line, sizeof line, "%.2f %.2f\n", 10.25 + 0.5 * (i % 40),
                    45.25 + 0.5 * (i / 40));
      coords += line;
      std::snprintf(line, sizeof line, "%5d header of grid point %d\n", i + 1, i + 1);
      monthly += line;
      for (int year = 0; year < 2; ++year) {
        std::snprintf(line, sizeof line, "%5d", 1950 + year);
        monthly += line;
        for (int m = 0; m < 12; ++m) {
          std::snprintf(line, sizeof line, "%7.2f",
                        static_cast<double>((i * 7 + year * 13 + m * 5) % 41) - 10.0);
          monthly += line;
        }
        monthly += "\n";
      }
    }
    writefile(path / "grid.coord", coords);
    writefile(path / "grid.monthly", monthly);
    auto r = runwith(path, run("reference"));
    EXPECT_EQ(r.status, 0);
    smoothed = readfile(path / "reference");
    fs::remove(path / "reference");
  }
  static std::string run(const std::string &out) {
    return answers("grid.coord", "grid.monthly", "1950", "1951", out, "0");
  }
};

// Whether `part` is the start of `whole` that ends with a whole line.
bool wholelinesof(const std::string &part, const std::string &whole) {
  return whole.compare(0, part.size(), part) == 0 && (part.empty() || part.back() == '\n');
}

int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// queens >&- < answers: the console must not take over the first file opened.
TEST(StandardDescriptors, ClosedOnesGetDevNull) {
  for (int fd : {0, 1, 2}) {
    casefolder run("closed" + std::to_string(fd));
    const std::string coord = readfile(run.path / "grid.coord");
    const std::string monthly = readfile(run.path / "grid.monthly");
    auto r = runwith(run.path, answers("grid.coord", "grid.monthly", "1950", "1951", "out", "0"),
                     [fd] { close(fd); });
    if (fd == 0) {
      EXPECT_EQ(r.status, 255) << "no answers at all: the end of the input at the first prompt";
    } else {
      EXPECT_EQ(r.status, 0) << "descriptor " << fd;
      EXPECT_EQ(readfile(run.path / "out"), golden("grid3x3_option0", "grid.smoothed")) << fd;
    }
    EXPECT_EQ(readfile(run.path / "grid.coord"), coord) << "descriptor " << fd;
    EXPECT_EQ(readfile(run.path / "grid.monthly"), monthly) << "descriptor " << fd;
  }
}

// File names are kept whole: a 70-character name is not the file of its first 50.
TEST(Names, KeptWhole) {
  casefolder run("longnames");
  const std::string stem(50, 'n');
  const std::string coord = stem + "_the_coordinates_of_the_grid";
  const std::string out = stem + "_the_smoothed_series_of_it";
  fs::rename(run.path / "grid.coord", run.path / coord);
  writefile(run.path / stem, "precious\n");
  auto r = runwith(run.path, answers(coord, "grid.monthly", "1950", "1951", out, "0"));
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(readfile(run.path / out), golden("grid3x3_option0", "grid.smoothed"));
  EXPECT_EQ(readfile(run.path / stem), "precious\n");
}

// A NUL in a typed name would cut it short where the system takes it: such
// a name is one that cannot be opened. An input's is asked for again, an
// output's ends the run, and no file of the name's first part is touched.
TEST(Names, HoldingANulCannotBeOpened) {
  const std::string nul("\0", 1);
  casefolder run("nulnames");
  auto r = runwith(run.path, answers("grid.coord" + nul + "junk\ngrid.coord", "grid.monthly",
                                     "1950", "1951", "out", "0"));
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.errors, "queens: cannot open 'grid.coord\\x00junk': Bad file specification\n");
  const std::string prompt = "Enter the gridded data coordinate file name";
  EXPECT_NE(r.console.find(prompt, r.console.find(prompt) + 1), std::string::npos) << r.console;
  EXPECT_EQ(readfile(run.path / "out"), golden("grid3x3_option0", "grid.smoothed"));

  fs::remove(run.path / "out");
  r = runwith(run.path,
              answers("grid.coord", "grid.monthly", "1950", "1951", "out" + nul + "put", "0"));
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.console.find("? Bad file specification\n? OPEN(UNIT=10,...\n"), std::string::npos)
      << r.console;
  EXPECT_EQ(r.errors, "queens: out\\x00put: Bad file specification\n");
  EXPECT_FALSE(fs::exists(run.path / "out"));
}

// TABSIZE beyond its limit, or no number of columns at all, is warned about
// and the default tab stops are used: a coordinate file of a few tabs under
// TABSIZE=999999999 does not ask for gigabytes of blanks.
TEST(Settings, TabsizeBeyondItsLimitOrBadIsWarnedAbout) {
  for (const char *value : {"999999999", "1025", "abc", "+4", ""}) {
    casefolder run("tabsize");
    std::string coord = readfile(run.path / "grid.coord");
    for (char &c : coord) {
      if (c == ' ') c = '\t';
    }
    writefile(run.path / "grid.coord", coord);
    auto r = runwith(run.path, answers("grid.coord", "grid.monthly", "1950", "1951", "out", "0"),
                     [value] {
                       ::setenv("TABSIZE", value, 1);
                       limitmemory(256L << 20);
                     });
    EXPECT_EQ(r.status, 0) << value;
    EXPECT_EQ(r.errors, "queens: TABSIZE is not a number of columns from 0 to 1024; tab stops "
                        "every 8 columns are used\n")
        << value;
    EXPECT_EQ(r.console, golden("grid3x3_option0", "console")) << value;
    EXPECT_EQ(readfile(run.path / "out"), golden("grid3x3_option0", "grid.smoothed")) << value;
  }
}

// A UMASK that gives no mode is warned about and the new output gets the
// default mode; a mode is taken without a word.
TEST(Settings, UmaskThatGivesNoModeIsWarnedAbout) {
  struct setting {
    const char *value;
    mode_t mode;
    bool warned;
  };
  const setting cases[] = {
      {"0640", 0640, false}, {"abc", 0664, true}, {"0608", 0664, true},
      {"01234", 0664, true}, {"", 0664, true},
  };
  for (const setting &c : cases) {
    casefolder run("umask");
    auto r = runwith(run.path, answers("grid.coord", "grid.monthly", "1950", "1951", "out", "0"),
                     [value = c.value] {
                       ::setenv("UMASK", value, 1);
                       ::umask(0);
                     });
    EXPECT_EQ(r.status, 0) << c.value;
    EXPECT_EQ(r.errors, c.warned ? "queens: UMASK is not an octal mode of one to four digits; "
                                   "new files are created with mode 0664\n"
                                 : "")
        << c.value;
    struct stat st {};
    ASSERT_EQ(::stat((run.path / "out").c_str(), &st), 0) << c.value;
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.value;
    EXPECT_EQ(readfile(run.path / "out"), golden("grid3x3_option0", "grid.smoothed")) << c.value;
  }
}

// The batch run of a case folder or of biggrid with `output` as its output file.
std::vector<std::string> batchof(const std::string &output) {
  return {"--coords",    "grid.coord", "--data",   "grid.monthly", "--first-year", "1950",
          "--last-year", "1951",       "--format", "(i5,12f7.2)",  "--output",     output,
          "--weighting", "0",          "--quiet"};
}

// queens with `args` in `dir`, its standard error going to the file .stderr there.
testsupport::child startbatch(const fs::path &dir, const std::vector<std::string> &args) {
  return testsupport::start([dir, args] {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(err, STDERR_FILENO) < 0) _exit(122);
    std::vector<char *> argv{const_cast<char *>(queenstest::queens.c_str())};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(121);
  });
}

// A second run on an output file that another run holds ends at the open.
TEST(OutputFile, InUseByAnotherRun) {
  casefolder run("inuse");
  writefile(run.path / "out", "the other run's\n");
  int held = open((run.path / "out").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  auto r = runwith(run.path, answers("grid.coord", "grid.monthly", "1950", "1951", "out", "0"));
  close(held);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.console.find("? Run-time error in the I/O library:\n"
                           "? File is in use by another run\n"
                           "? OPEN(UNIT=10,...\n"
                           "Press RETURN to quit the program.\n"),
            std::string::npos)
      << r.console;
  EXPECT_EQ(readfile(run.path / "out"), "the other run's\n");
}

// An output is never another file of the run: one of the inputs under any
// name, the answers that the dialogue reads, the other output, or standard
// output where the run writes too.
// Named by an option it is refused before anything is read or written
// (status 2, a line naming the option and the file); typed at the output
// question the run ends as for an output that cannot be opened (the report,
// 255, a line naming the file it is). The files stay as they were.
TEST(OutputFile, NeverAnotherFileOfTheRun) {
  struct clashcase {
    const char *name;
    std::vector<std::string> args;
    std::string answers;
    int status;
    std::string says; // on standard error, its one line
  };
  auto batch = [](const std::string &out, std::vector<std::string> more = {}) {
    std::vector<std::string> args = batchof(out);
    args.pop_back(); // not --quiet
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  auto typed = [](const std::string &out) {
    return answers("grid.coord", "grid.monthly", "1950", "1951", out, "0");
  };
  const std::string report = "? Run-time error in the I/O library:\n"
                             "? File is in use by this run\n"
                             "? OPEN(UNIT=10,...\n"
                             "Press RETURN to quit the program.\n";
  const clashcase cases[] = {
      {"--output the coordinate file", batch("grid.coord"), "", 2,
       "queens: --output: 'grid.coord' is the coordinate file 'grid.coord'\n"},
      {"--output the data file by another name", batch("./grid.monthly"), "", 2,
       "queens: --output: './grid.monthly' is the monthly data file 'grid.monthly'\n"},
      {"--output a hard link of the data file", batch("hardlink"), "", 2,
       "queens: --output: 'hardlink' is the monthly data file 'grid.monthly'\n"},
      {"--output a symbolic link to the coordinate file", batch("symlink"), "", 2,
       "queens: --output: 'symlink' is the coordinate file 'grid.coord'\n"},
      {"--weights-file the data file", batch("out", {"--weights-file", "grid.monthly"}), "", 2,
       "queens: --weights-file: 'grid.monthly' is the monthly data file 'grid.monthly'\n"},
      {"--weights-file the output file", batch("made", {"--weights-file", "./made"}), "", 2,
       "queens: --weights-file: './made' is the output file 'made'\n"},
      {"--weights-file the output file, not made yet", batch("new", {"--weights-file", "./new"}),
       "", 2, "queens: --weights-file: './new' is the output file 'new'\n"},
      {"--weights-file the output file, not made yet, through a link",
       batch("dangling", {"--weights-file", "new"}), "", 2,
       "queens: --weights-file: 'new' is the output file 'dangling'\n"},
      {"--weights-file a link to the output file, not made yet",
       batch("new", {"--weights-file", "dangling"}), "", 2,
       "queens: --weights-file: 'dangling' is the output file 'new'\n"},
      {"--output standard output without --quiet", batch("/dev/stdout"), "", 2,
       "queens: --output: '/dev/stdout' is the standard output, which takes an output only in a "
       "batch run with --quiet\n"},
      {"--weights-file standard output in a dialogue", {"--weights-file", "/dev/stdout"},
       typed("out"), 2,
       "queens: --weights-file: '/dev/stdout' is the standard output, which takes an output only "
       "in a batch run with --quiet\n"},
      {"--output given, the coordinate file typed", {"--output", "grid.coord"}, typed("out"), 2,
       "queens: --output: 'grid.coord' is the coordinate file 'grid.coord'\n"},
      {"--weights-file given, the data file typed", {"--weights-file", "./grid.monthly"},
       typed("out"), 2,
       "queens: --weights-file: './grid.monthly' is the monthly data file 'grid.monthly'\n"},
      {"typed: the data file by another name", {}, typed("./grid.monthly"), 255,
       "queens: ./grid.monthly: it is the monthly data file grid.monthly: File is in use by "
       "this run\n"},
      {"typed: a hard link of the coordinate file", {}, typed("coordlink"), 255,
       "queens: coordlink: it is the coordinate file grid.coord: File is in use by this run\n"},
      {"typed: the weights file", {"--weights-file", "made"}, typed("made"), 255,
       "queens: made: it is the weights file made: File is in use by this run\n"},
      {"typed: standard output", {}, typed("/dev/stdout"), 255,
       "queens: /dev/stdout: it is the standard output: File is in use by this run\n"},
      {"--output the answers being read", {"--output", ".stdin"}, typed("out"), 2,
       "queens: --output: '.stdin' is the standard input, from which the dialogue reads its "
       "answers\n"},
      {"--weights-file the answers being read", {"--weights-file", "./.stdin"}, typed("out"), 2,
       "queens: --weights-file: './.stdin' is the standard input, from which the dialogue reads "
       "its answers\n"},
      {"typed: the answers being read", {}, typed(".stdin"), 255,
       "queens: .stdin: it is the standard input, the answers being read: File is in use by this "
       "run\n"},
  };
  for (const clashcase &c : cases) {
    casefolder run("clash");
    ASSERT_EQ(link((run.path / "grid.monthly").c_str(), (run.path / "hardlink").c_str()), 0);
    ASSERT_EQ(link((run.path / "grid.coord").c_str(), (run.path / "coordlink").c_str()), 0);
    fs::create_symlink("grid.coord", run.path / "symlink");
    fs::create_symlink("new", run.path / "dangling");
    writefile(run.path / "made", "a file of the user's\n");
    const std::string coord = readfile(run.path / "grid.coord");
    const std::string monthly = readfile(run.path / "grid.monthly");
    const fs::path in = run.path / ".stdin";
    writefile(in, c.answers);
    auto r = testsupport::runprogram(queenstest::queens, c.args, run.path,
                                     c.answers.empty() ? fs::path() : in);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.errors, c.says) << c.name;
    if (c.status == 255) {
      EXPECT_NE(r.console.find(report), std::string::npos) << c.name;
    }
    if (c.args.size() > 2) {
      EXPECT_EQ(r.console, "") << c.name;
    }
    EXPECT_EQ(readfile(run.path / "grid.coord"), coord) << c.name;
    EXPECT_EQ(readfile(run.path / "grid.monthly"), monthly) << c.name;
    EXPECT_EQ(readfile(run.path / "made"), "a file of the user's\n") << c.name;
    EXPECT_EQ(readfile(in), c.answers) << c.name;
    EXPECT_FALSE(fs::exists(run.path / "out")) << c.name;
    EXPECT_FALSE(fs::exists(run.path / "new")) << c.name;
  }
}

// A batch run with --quiet leaves standard output to its output file.
TEST(OutputFile, StandardOutputOfAQuietBatchRun) {
  casefolder run("stdoutfile");
  auto r = testsupport::runprogram(queenstest::queens, batchof("/dev/stdout"), run.path, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.console, golden("grid3x3_option0", "grid.smoothed"));
}

// A standard error nobody reads (its pipe closed) is no reason to end the
// run: its warnings are lost, the run goes on.
TEST(StandardError, BrokenIsNoReasonToEnd) {
  casefolder run("brokenstderr");
  const std::string other = answers("grid.coord", "grid.monthly", "1901", "1902", "out", "0");
  auto told = runwith(run.path, other);
  ASSERT_NE(told.errors, "") << "the years of the records are not those asked for";
  const std::string expected = readfile(run.path / "out");
  fs::remove(run.path / "out");
  auto r = runwith(run.path, other, [] {
    int ends[2];
    if (pipe(ends) != 0) _exit(122);
    close(ends[0]);
    dup2(ends[1], STDERR_FILENO);
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, told.console);
  EXPECT_EQ(readfile(run.path / "out"), expected);
}

// Outputs that are not regular files: nothing is cut, every record arrives.
TEST(OutputFile, DevNullAndFifo) {
  casefolder run("devnull");
  auto r =
      runwith(run.path, answers("grid.coord", "grid.monthly", "1950", "1951", "/dev/null", "0"));
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console, golden("grid3x3_option0", "console"));

  ASSERT_EQ(mkfifo((run.path / "fifo").c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] { received = readfile(run.path / "fifo"); });
  r = runwith(run.path, answers("grid.coord", "grid.monthly", "1950", "1951", "fifo", "0"));
  releasefifo(run.path / "fifo", O_WRONLY);
  reader.join();
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(received, golden("grid3x3_option0", "grid.smoothed"));
}

// An output that is a pipe or a FIFO whose reader stops after one line: the
// next write fails with a broken pipe, which ends the run with the write
// error's report, in seconds.
TEST(OutputFile, PipeWhoseReaderStops) {
  biggrid grid("pipereader");
  ASSERT_EQ(mkfifo((grid.path / "fifo").c_str(), 0644), 0);
  const std::string report = std::string("? System Error:\n? ") + std::strerror(EPIPE) +
                             "\n? WRITE(UNIT=10,...\n";
  {
    // queens ... --quiet --output /dev/stdout | head -1
    auto child = startbatch(grid.path, batchof("/dev/stdout"));
    EXPECT_TRUE(testsupport::readuntil(child, "\n"));
    close(child.out);
    child.out = open("/dev/null", O_RDONLY);
    EXPECT_EQ(endswithin(child, 5000), 255) << "standard output";
    EXPECT_NE(readfile(grid.path / ".stderr").find(report), std::string::npos)
        << readfile(grid.path / ".stderr");
  }
  {
    std::string first;
    std::thread reader([&] {
      int fd = open((grid.path / "fifo").c_str(), O_RDONLY);
      char ch = 0;
      while (fd >= 0 && read(fd, &ch, 1) == 1 && ch != '\n') first += ch;
      if (fd >= 0) close(fd);
    });
    auto child = startbatch(grid.path, batchof("fifo"));
    const int status = endswithin(child, 5000);
    releasefifo(grid.path / "fifo", O_WRONLY);
    reader.join();
    EXPECT_EQ(status, 255) << "a FIFO";
    EXPECT_EQ(first + "\n", grid.smoothed.substr(0, first.size() + 1));
    EXPECT_NE(readfile(grid.path / ".stderr").find(report), std::string::npos)
        << readfile(grid.path / ".stderr");
  }
}

// A FIFO as an input is read to its end, when its writer closes it.
TEST(InputFile, FifoEnds) {
  casefolder run("fifoin");
  ASSERT_EQ(mkfifo((run.path / "fifo").c_str(), 0644), 0);
  const std::string coord = readfile(run.path / "grid.coord");
  std::thread writer([&] { writefile(run.path / "fifo", coord); });
  auto r = runwith(run.path, answers("fifo", "grid.monthly", "1950", "1951", "out", "0"));
  releasefifo(run.path / "fifo", O_RDONLY);
  writer.join();
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(readfile(run.path / "out"), golden("grid3x3_option0", "grid.smoothed"));
}

// A FIFO named as an input, by its option or at its question, is opened
// once, by the run that reads it: the check of an option looks at it
// without opening it, so a writer that writes the file once gives all of it
// to the run.
TEST(InputFile, FifoWrittenOnce) {
  struct fifocase {
    const char *name;
    const char *file; // the input the FIFO stands for
    bool batch;
  };
  const fifocase cases[] = {
      {"--coords", "grid.coord", true},
      {"--data", "grid.monthly", true},
      {"the data question", "grid.monthly", false},
  };
  signal(SIGPIPE, SIG_IGN); // a writer whose reader is gone meets EPIPE
  for (const fifocase &c : cases) {
    casefolder run("fifoonce");
    const fs::path fifo = run.path / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string bytes = readfile(run.path / c.file);
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      testsupport::writeall(fd, bytes);
      close(fd);
    });
    std::vector<std::string> args;
    if (c.batch) {
      args = batchof("out");
      for (std::string &arg : args) {
        if (arg == c.file) arg = "fifo";
      }
    }
    auto child = startbatch(run.path, args);
    if (!c.batch)
      testsupport::send(child, answers("grid.coord", "fifo", "1950", "1951", "out", "0"));
    const int status = endswithin(child, 10000);
    releasefifo(fifo, O_RDONLY);
    writer.join();
    EXPECT_EQ(status, 0) << c.name << ": " << readfile(run.path / ".stderr");
    EXPECT_EQ(readfile(run.path / "out"), golden("grid3x3_option0", "grid.smoothed")) << c.name;
  }
}

// Signals end the run wherever it waits: in the open of a FIFO that has no
// writer, in a line whose end does not come, in a write to a FIFO that
// nobody reads. The answers stop short of the pause, so only the signal
// ends it.
TEST(Interrupt, InsideSystemCallsAndLongLines) {
  struct waitcase {
    const char *name;
    std::string answers;
    std::string shown; // on the console before the run waits
    int ms;            // how long it is left waiting
    int signo;
  };
  const std::string tothepause = biggrid::run("fifo").substr(0, biggrid::run("fifo").size() - 1);
  const waitcase cases[] = {
      {"open of a FIFO", "fifo\n", "coordinate file name", 100, SIGINT},
      {"a line whose end does not come", "partial\n", "coordinate file name", 100, SIGTERM},
      {"a write nobody reads", tothepause, "Weighting option", 100, SIGHUP},
  };
  biggrid grid("blocked");
  ASSERT_EQ(mkfifo((grid.path / "fifo").c_str(), 0644), 0);
  // The run's output is the FIFO, held open by a reader that reads nothing.
  const int idle = open((grid.path / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(idle, 0);
  // A FIFO that holds the start of a coordinate line, kept open here.
  ASSERT_EQ(mkfifo((grid.path / "partial").c_str(), 0644), 0);
  const int partial = open((grid.path / "partial").c_str(), O_RDWR);
  ASSERT_GE(partial, 0);
  ASSERT_EQ(write(partial, "10.25 45", 8), 8);
  for (const waitcase &c : cases) {
    auto child = startqueens(grid.path);
    testsupport::send(child, c.answers);
    ASSERT_TRUE(testsupport::readuntil(child, c.shown)) << c.name;
    usleep(static_cast<useconds_t>(c.ms) * 1000);
    kill(child.pid, c.signo);
    EXPECT_EQ(endswithin(child, 5000), 128 + c.signo) << c.name;
  }
  close(idle);
  close(partial);
}

// Signals ignored when the run begins (nohup, a batch system) stay ignored.
TEST(Interrupt, InheritedIgnoredSignalsStayIgnored) {
  casefolder run("ignored");
  auto child = startqueens(run.path, [] {
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
  });
  ASSERT_TRUE(testsupport::readuntil(child, "coordinate file name"));
  kill(child.pid, SIGINT);
  kill(child.pid, SIGHUP);
  EXPECT_TRUE(testsupport::stillrunning(child, 100));
  kill(child.pid, SIGTERM);
  EXPECT_EQ(testsupport::finish(child), 128 + SIGTERM);
}

// Nobody reads the console any more (queens < answers | head): the run ends
// as an interrupt ends it, with every whole record written out.
TEST(Console, BrokenPipeEndsLikeAnInterrupt) {
  biggrid grid("brokenpipe");
  auto child = startqueens(grid.path);
  testsupport::send(child, biggrid::run("out"));
  ASSERT_TRUE(testsupport::readuntil(child, "\n   100  "));
  close(child.out);
  child.out = open("/dev/null", O_RDONLY);
  EXPECT_EQ(testsupport::finish(child), 141) << "exit status 141, not killed by SIGPIPE";
  const std::string out = readfile(grid.path / "out");
  EXPECT_TRUE(wholelinesof(out, grid.smoothed)) << out.size() << " bytes";
  EXPECT_GE(count(out, "Queens Case"), 99);
}

// Standard output on /dev/full: the report goes to standard error, and the
// run ends without waiting for a line.
TEST(Console, FailingWriteEndsLikeAnIOError) {
  casefolder run("devfull");
  auto child = startqueens(run.path, [] {
    int full = open("/dev/full", O_WRONLY);
    dup2(full, 1);
    int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
  });
  EXPECT_EQ(endswithin(child, 5000), 255);
  EXPECT_EQ(readfile(run.path / ".stderr"),
            std::string("? System Error:\n? ") + std::strerror(ENOSPC) + "\n? WRITE(UNIT=*,...\n");
}

// A file-size limit (ulimit -f) is a write error: the report, and the file
// cut back to its last whole record.
TEST(OutputFile, FileSizeLimit) {
  biggrid grid("fsize");
  auto r = runwith(grid.path, biggrid::run("out"), [] {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1); // the console is not limited, and the report goes nowhere
    rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_LT(r.status, testsupport::killed_status) << "not killed by SIGXFSZ";
  const std::string out = readfile(grid.path / "out");
  EXPECT_TRUE(wholelinesof(out, grid.smoothed)) << out.size() << " bytes";
  EXPECT_GT(out.size(), 20000u - 200u);
}

// UMASK is the mode of a new file, its permission bits only.
TEST(OutputFile, UmaskIsAModeOfPermissionBits) {
  casefolder run("umask");
  auto r = runwith(run.path, answers("grid.coord", "grid.monthly", "1950", "1951", "out", "0"), [] {
    umask(0);
    setenv("UMASK", "6777", 1);
  });
  EXPECT_EQ(r.status, 0);
  struct stat st {};
  ASSERT_EQ(stat((run.path / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
}

} // namespace
