// Whole runs on several threads against the same runs on one: the
// transcript, the output file and the outcome of every failure the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/tests/runqueens.h"
#include "driver/threads.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

namespace fs = std::filesystem;
using testsupport::programrun;
using testsupport::readfile;
using testsupport::tempdir;
using testsupport::writefile;

namespace {

constexpr int nx = 40;
constexpr int ny = 30;
constexpr int years = 10;

struct gridfiles {
  std::string coord;
  std::vector<std::string> lines; // the monthly data file, one line each, without line ends
};

// A grid of nx x ny grid points and `years` years from 1981, far more lines
// and records than one block holds, after `apart` grid points that have no
// neighbours.
gridfiles makegrid(int apart = 0) {
  gridfiles g;
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % 6001) - 3000;
  };
  char text[128];
  int n = 0;
  auto add = [&](double x, double y) {
    std::snprintf(text, sizeof text, "%8.2f%8.2f\n", x, y);
    g.coord += text;
    std::snprintf(text, sizeof text, "%7d  cell", ++n);
    g.lines.emplace_back(text);
    for (int k = 0; k < years; ++k) {
      std::string line = std::to_string(1981 + k);
      line.insert(0, 5 - line.size(), ' ');
      for (int m = 0; m < 12; ++m) {
        std::snprintf(text, sizeof text, "%7.2f", next() / 100.0);
        line += text;
      }
      g.lines.push_back(line);
    }
  };
  for (int k = 0; k < apart; ++k) add(100.25 + k % 40, -40.25 - k / 40);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) add(10.25 + 0.5 * i, 45.25 + 0.5 * j);
  }
  return g;
}

const gridfiles &grid() {
  static const gridfiles g = makegrid();
  return g;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const auto &line : lines) text += line + "\n";
  return text;
}

std::string answers(const std::string &out, int option, const std::string &fmt = "(i5,12f7.2)") {
  return "grid.coord\ngrid.monthly\n1981\n" + std::to_string(1980 + years) + "\n" + fmt + "\n" +
         out + "\n" + std::to_string(option) + "\n\n";
}

struct outcome {
  programrun run;
  bool made = false;  // the output is a file that exists
  std::string output; // its bytes
  std::string csv;    // the weights file's bytes, when the run wrote one
};

// Settings for the run's environment, "NAME=value", kept alive for putenv.
using settings = std::vector<std::string>;

// One run in a folder of its own holding the coordinate and monthly files;
// `limit`, when not 0, is the size in bytes the run may make a file, and the
// console's writes begin `consoleat` bytes into its file.
outcome runin(const std::string &coord, const std::string &monthly, const std::string &answer,
              const settings &env, const std::string &out = "out", long limit = 0,
              const std::vector<std::string> &args = {}, long consoleat = 0) {
  tempdir dir("queens-parallel");
  writefile(dir.path / "grid.coord", coord);
  writefile(dir.path / "grid.monthly", monthly);
  writefile(dir.path / "answers", answer);
  outcome o;
  o.run = testsupport::runprogram(queenstest::queens, args, dir.path, dir.path / "answers", [&] {
    for (const auto &setting : env) ::putenv(const_cast<char *>(setting.c_str()));
    if (limit != 0) {
      const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(122);
    }
    if (consoleat != 0 && ::lseek(STDOUT_FILENO, consoleat, SEEK_SET) != consoleat) ::_exit(123);
  });
  o.made = fs::is_regular_file(dir.path / out);
  if (o.made) o.output = readfile(dir.path / out);
  o.csv = readfile(dir.path / "w.csv");
  return o;
}

// The thread counts a run is compared on: 2, 4, and the default (all cores).
const std::vector<settings> several = {{"QUEENS_THREADS=2"}, {"QUEENS_THREADS=4"}, {}};
const settings one = {"QUEENS_THREADS=1"};

void expectsame(const outcome &single, const outcome &multi, const std::string &what) {
  EXPECT_EQ(multi.run.status, single.run.status) << what;
  EXPECT_EQ(multi.run.console, single.run.console) << what;
  EXPECT_EQ(multi.run.errors, single.run.errors) << what;
  EXPECT_EQ(multi.made, single.made) << what;
  EXPECT_TRUE(multi.output == single.output) << what << ": the output files differ";
  EXPECT_TRUE(multi.csv == single.csv) << what << ": the weights files differ";
}

TEST(Threads, SameRunForEveryThreadCount) {
  const std::string monthly = joined(grid().lines);
  for (int option : {0, 1, 2}) {
    const outcome single = runin(grid().coord, monthly, answers("out", option), one);
    ASSERT_EQ(single.run.status, 0) << single.run.console;
    ASSERT_EQ(single.output.size(), static_cast<std::size_t>(nx * ny) * (101 + years * 90));
    for (const auto &env : several) {
      const std::string what =
          "option " + std::to_string(option) + " " + (env.empty() ? "all cores" : env[0]);
      expectsame(single, runin(grid().coord, monthly, answers("out", option), env), what);
    }
  }
}

// Batch runs with the weights file, missing values, the wrap and --quiet.
TEST(Threads, BatchRunsWithOptions) {
  std::vector<std::string> lines = grid().lines;
  for (std::size_t k = 7; k < lines.size(); k += 97) {
    if (lines[k].size() > 20) lines[k].replace(12, 7, "-999.00");
  }
  const std::string monthly = joined(lines);
  const std::vector<std::string> batch = {
      "--coords",     "grid.coord",  "--data",         "grid.monthly",
      "--first-year", "1981",        "--last-year",    std::to_string(1980 + years),
      "--format",     "(i5,12f7.2)", "--output",       "out",
      "--weighting",  "1",           "--weights-file", "w.csv",
      "--missing",    "-999"};
  std::vector<std::string> quiet = batch;
  for (const char *a : {"--quiet", "--wrap", "--spacing", "0.5"}) quiet.emplace_back(a);
  for (const auto &args : {batch, quiet}) {
    const outcome single = runin(grid().coord, monthly, "", one, "out", 0, args);
    ASSERT_EQ(single.run.status, 0) << single.run.errors;
    ASSERT_FALSE(single.csv.empty());
    for (const auto &env : several) {
      expectsame(single, runin(grid().coord, monthly, "", env, "out", 0, args),
                 std::to_string(args.size()) + " arguments " +
                     (env.empty() ? "all cores" : env[0]));
    }
  }
}

// Damaged inputs and failing outputs: the first failure in file order, its
// report, and what was written before it, as on one thread.
TEST(Threads, FailuresAsOnOneThread) {
  const auto &lines = grid().lines;
  const std::size_t late = lines.size() - 3 * (1 + years) - 4; // a year record in a late block
  auto damaged = [&](std::size_t at, const std::string &line) {
    std::vector<std::string> copy = lines;
    copy[at] = line;
    return joined(copy);
  };
  const std::string all = joined(lines);
  std::string badyear = lines[late];
  badyear[40] = 'x';
  std::string coord = grid().coord;
  // A second grid point at the last one's position: its neighbours have
  // one neighbour too many.
  const std::string lastcoord = coord.substr(coord.size() - 17);
  struct failcase {
    const char *name;
    std::string coord;
    std::string monthly;
    std::string answer;
    bool fails = true;
    std::string out = "out";
    long limit = 0;
  };
  const failcase cases[] = {
      {"bad record in a late block", coord, damaged(late, badyear), answers("out", 2)},
      {"bad records early and late", coord,
       [&] {
         std::vector<std::string> copy = lines;
         copy[5][20] = '?';
         copy[late] = badyear;
         return joined(copy);
       }(),
       answers("out", 2)},
      {"bad records in a row", coord,
       [&] {
         std::vector<std::string> copy = lines;
         for (std::size_t k = late - 2; k <= late; ++k) copy[k][10 + 7 * (late - k)] = '/';
         return joined(copy);
       }(),
       answers("out", 2)},
      {"ends within a late line", coord, all.substr(0, all.size() * 9 / 10), answers("out", 2)},
      {"ends before a late header", coord,
       joined(std::vector<std::string>(lines.begin(), lines.end() - 2 * (1 + years))),
       answers("out", 2)},
      {"bad record before the early end", coord, damaged(late, badyear).substr(0, all.size() - 500),
       answers("out", 2)},
      {"last line without its line end", coord, all.substr(0, all.size() - 1), answers("out", 1),
       false},
      {"tabs and carriage returns", coord, damaged(late, "\t" + lines[late].substr(8) + "\r"),
       answers("out", 1, "(t9,12f7.2,t1,i5)"), false},
      {"too many neighbours late", coord + lastcoord,
       all + lines[lines.size() - 1 - years] + "\n" +
           joined(std::vector<std::string>(lines.end() - years, lines.end())),
       answers("out", 0)},
      {"no edit for the year on output", coord, all, answers("out", 0, "(es5.0,12f7.2)")},
      {"a full disk", coord, all, answers("/dev/full", 2), true, "/dev/full"},
      {"a file-size limit", coord, all, answers("out", 1), true, "out", 300000},
      {"a file-size limit within the first block", coord, all, answers("out", 1), true, "out",
       30000},
      {"a file-size limit at the second block's first grid point", coord, all, answers("out", 1),
       true, "out", 6 * 8192},
  };
  for (const failcase &c : cases) {
    const outcome single = runin(c.coord, c.monthly, c.answer, one, c.out, c.limit);
    EXPECT_EQ(single.run.status != 0, c.fails)
        << c.name << ": "
        << single.run.console.substr(single.run.console.size() -
                                     std::min<std::size_t>(single.run.console.size(), 300));
    for (const auto &env : several) {
      expectsame(single, runin(c.coord, c.monthly, c.answer, env, c.out, c.limit),
                 std::string(c.name) + " " + (env.empty() ? "all cores" : env[0]));
    }
  }
}

// A year record over two lines is not one line per read: the statements
// read the data file one record at a time, and the run writes the values of
// the one-line layout, each year on two lines, on any number of threads.
TEST(Threads, YearsOverTwoLinesReadOneStatementAtATime) {
  const outcome oneline = runin(grid().coord, joined(grid().lines), answers("out", 2), one);
  ASSERT_EQ(oneline.run.status, 0) << oneline.run.errors;
  constexpr std::size_t yearline = 89; // (i5,12f7.2)
  constexpr std::size_t first = 47;    // (i5,6f7.2), then (5x,6f7.2)
  auto cut = [&](const std::string &text) {
    std::string lines;
    for (std::size_t at = 0, end = 0; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      lines += line.size() != yearline
                   ? line + "\n"
                   : line.substr(0, first) + "\n     " + line.substr(first) + "\n";
    }
    return lines;
  };
  const std::string monthly = cut(joined(grid().lines));
  const std::string format = "(i5,6f7.2/5x,6f7.2)";
  const outcome single = runin(grid().coord, monthly, answers("out", 2, format), one);
  ASSERT_EQ(single.run.status, 0) << single.run.errors;
  EXPECT_TRUE(single.output == cut(oneline.output)) << "the values differ from one line's";
  for (const auto &env : several) {
    expectsame(single, runin(grid().coord, monthly, answers("out", 2, format), env),
               env.empty() ? "all cores" : env[0]);
  }
}

// A grid of one point is smoothed one statement at a time: its records are
// those it has in a larger grid where no other point is its neighbour.
TEST(Threads, OneGridPointAsInAGrid) {
  const std::string coord = grid().coord.substr(0, 17);
  const std::vector<std::string> block(grid().lines.begin(), grid().lines.begin() + 1 + years);
  const std::string far = "  100.25  -10.25\n";
  const outcome alone = runin(coord, joined(block), answers("out", 2), one);
  ASSERT_EQ(alone.run.status, 0) << alone.run.errors;
  ASSERT_EQ(alone.output.size(), 101 + years * 90);
  for (const auto &env : several) {
    const outcome two = runin(coord + far, joined(block) + joined(block), answers("out", 2), env);
    ASSERT_EQ(two.run.status, 0) << two.run.errors;
    EXPECT_TRUE(two.output == alone.output + alone.output) << (env.empty() ? "all cores" : env[0]);
  }
}

// Where grid point ig's lines begin in a transcript: at the empty line
// before them.
std::size_t linesof(const std::string &console, int ig) {
  char text[32];
  std::snprintf(text, sizeof text, "\n %5d    ", ig);
  return console.find(text);
}

// A console write that fails (here where a file-size limit meets the
// console's file) at the first byte of a grid point's lines or within them,
// in a block and at a block's edge: the same transcript, report and output
// as on one thread.
TEST(Threads, ConsoleFailingAsOnOneThread) {
  const std::string monthly = joined(grid().lines);
  const std::string answer = answers("out", 2);
  const std::string transcript = runin(grid().coord, monthly, answer, one).run.console;
  constexpr long limit = 2 << 20; // more than the output file takes
  const struct {
    int ig;
    std::size_t into; // bytes into its lines
  } cases[] = {{1, 0}, {30, 0}, {30, 20}, {49, 0}, {50, 0}, {50, 40}, {700, 0}};
  for (const auto &c : cases) {
    const std::size_t at = linesof(transcript, c.ig);
    ASSERT_NE(at, std::string::npos) << c.ig;
    const long consoleat = limit - static_cast<long>(at + c.into);
    const std::string what = "grid point " + std::to_string(c.ig) + " +" + std::to_string(c.into);
    const outcome single = runin(grid().coord, monthly, answer, one, "out", limit, {}, consoleat);
    ASSERT_EQ(single.run.status, 255) << what;
    ASSERT_EQ(single.output.size(), static_cast<std::size_t>(c.ig - 1) * (101 + years * 90))
        << what;
    for (const auto &env : several) {
      expectsame(single, runin(grid().coord, monthly, answer, env, "out", limit, {}, consoleat),
                 what + " " + (env.empty() ? "all cores" : env[0]));
    }
  }
}

// A write of the output that fails at a file-size limit: the file holds
// the whole records before the limit, and the console the lines of every
// grid point up to the one whose records wrote out the buffer that met it,
// as a run that writes one record after another into the 8192-byte buffer
// leaves them; on any number of threads.
TEST(Threads, FileSizeLimitAsRecordByRecord) {
  const std::string monthly = joined(grid().lines);
  const std::string answer = answers("out", 2);
  const outcome whole = runin(grid().coord, monthly, answer, one);
  ASSERT_EQ(whole.run.status, 0);
  constexpr std::size_t perpoint = 101 + years * 90;
  std::vector<settings> counts = several;
  counts.push_back(one);
  // Within a buffer, at a buffer's edge, at a grid point's edge, far on.
  for (long limit : {5000L, 8192L, 30000L, 6L * 8192, 1001L * 49, 300000L, 1000000L}) {
    const auto buffer = static_cast<std::size_t>(limit) / 8192;
    // The buffer is written out when the byte after it comes.
    const auto ig = static_cast<int>((buffer + 1) * 8192 / perpoint) + 1;
    const std::size_t lines = linesof(whole.run.console, ig + 1);
    ASSERT_NE(lines, std::string::npos) << limit;
    const std::string file =
        whole.output.substr(0, whole.output.rfind('\n', static_cast<std::size_t>(limit) - 1) + 1);
    for (const auto &env : counts) {
      const std::string what =
          "limit " + std::to_string(limit) + " " + (env.empty() ? "all cores" : env[0]);
      const outcome o = runin(grid().coord, monthly, answer, env, "out", limit);
      EXPECT_EQ(o.run.status, 255) << what;
      EXPECT_TRUE(o.output == file)
          << what << ": " << o.output.size() << " bytes against " << file.size();
      // The lines, then the report.
      EXPECT_TRUE(o.run.console.compare(0, lines, whole.run.console, 0, lines) == 0 &&
                  o.run.console.compare(lines, 2, "? ") == 0)
          << what << ": " << o.run.console.size() << " bytes shown against " << lines
          << " and the report";
    }
  }
}

// Nobody reads the console any more and the run, blocked in a write to it,
// meets the closed pipe: it ends as an interrupt ends it, and the output
// holds the records of exactly the grid points whose lines were all shown.
TEST(Threads, BrokenConsolePipeKeepsTheShownGridPoints) {
  const std::string monthly = joined(grid().lines);
  const outcome whole = runin(grid().coord, monthly, answers("out", 2), one);
  ASSERT_EQ(whole.run.status, 0);
  std::vector<settings> counts = several;
  counts.push_back(one);
  for (int pipesize : {4096, 65536}) {
    for (const auto &env : counts) {
      const std::string what =
          std::to_string(pipesize) + "-byte pipe " + (env.empty() ? "all cores" : env[0]);
      tempdir dir("queens-parallel");
      writefile(dir.path / "grid.coord", grid().coord);
      writefile(dir.path / "grid.monthly", monthly);
      testsupport::child c = testsupport::start([&] {
        for (const auto &setting : env) ::putenv(const_cast<char *>(setting.c_str()));
        if (::chdir(dir.path.c_str()) != 0) ::_exit(120);
        ::execl(queenstest::queens.c_str(), queenstest::queens.c_str(),
                static_cast<char *>(nullptr));
      });
      ASSERT_EQ(::fcntl(c.out, F_SETPIPE_SZ, pipesize), pipesize) << what;
      testsupport::send(c, answers("out", 2));
      // Once the run waits in a write to the full pipe, it is stopped, the
      // pipe emptied of what it was shown and closed, and the run let go on.
      const std::string wchan = "/proc/" + std::to_string(c.pid) + "/wchan";
      bool blocked = false;
      for (int waited = 0; waited < 10000 && !blocked; ++waited) {
        blocked = readfile(wchan).find("pipe_write") != std::string::npos;
        if (!blocked) ::usleep(1000);
      }
      ASSERT_TRUE(blocked) << what;
      ::kill(c.pid, SIGSTOP);
      int wstatus = 0;
      ASSERT_EQ(::waitpid(c.pid, &wstatus, WUNTRACED), c.pid);
      ::fcntl(c.out, F_SETFL, O_NONBLOCK);
      char buf[65536];
      for (ssize_t k; (k = ::read(c.out, buf, sizeof buf)) > 0;) {
        c.output.append(buf, static_cast<std::size_t>(k));
      }
      ::close(c.out);
      c.out = ::open("/dev/null", O_RDONLY);
      ::kill(c.pid, SIGCONT);
      EXPECT_EQ(testsupport::finish(c), 141) << what;
      const std::string &shown = c.output;
      ASSERT_TRUE(whole.run.console.compare(0, shown.size(), shown) == 0) << what;
      // The grid point whose lines hold the first byte not shown.
      int ig = 1;
      while (linesof(whole.run.console, ig + 1) <= shown.size()) ++ig;
      const std::string part = readfile(dir.path / "out");
      EXPECT_EQ(part.size(), static_cast<std::size_t>(ig - 1) * (101 + years * 90))
          << what << ": the lines of " << ig << " were not all shown";
      EXPECT_TRUE(whole.output.compare(0, part.size(), part) == 0) << what;
    }
  }
}

// Coordinate files whose lines are not one pair each, or fail: every pair
// and the first failure as on one thread, the reads going on one by one from
// the first such line.
TEST(Threads, CoordinatesAsOnOneThread) {
  const std::string monthly = joined(grid().lines);
  const std::string &coord = grid().coord;
  auto changed = [&](std::size_t line, const std::string &text) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < line; ++k) at = coord.find('\n', at) + 1;
    return coord.substr(0, at) + text + coord.substr(coord.find('\n', at) + 1);
  };
  auto each = [&](auto edit) {
    std::string out;
    for (std::size_t at = 0; at < coord.size();) {
      const std::size_t end = coord.find('\n', at);
      out += edit(coord.substr(at, end - at));
      at = end + 1;
    }
    return out;
  };
  // More points than a block holds, the last of them bad, so that the
  // report counts them.
  std::string many;
  while (many.size() < (std::size_t{3} << 20)) many += coord;
  struct coordcase {
    const char *name;
    std::string coord;
  };
  const coordcase cases[] = {
      {"a pair across two lines", changed(600, "10.25\n45.25\n")},
      {"a blank line", changed(700, "\n" + coord.substr(0, 17))},
      {"a null value", changed(800, ", 45.75\n")},
      {"a slash after one value", changed(900, "10.75 /\n")},
      {"a value that does not convert", changed(1000, "10.7x 45.25\n")},
      {"more values and a slash after the pair", changed(300, "10.25,45.25 99 / more\n")},
      {"a repeat count", changed(400, "2*10.25\n")},
      {"blank lines at the end", coord + "\n  \n\n"},
      {"no line end at the end", coord.substr(0, coord.size() - 1)},
      {"carriage returns and tabs",
       each([](const std::string &line) { return "\t" + line + " \r\n"; })},
      {"many points", many + "x 1\n"},
      {"many points, a pair across lines late", many + "10.25\n45.25\n" + coord + "x 1\n"},
  };
  for (const coordcase &c : cases) {
    const outcome single = runin(c.coord, monthly, answers("out", 1), one);
    for (const auto &env : several) {
      expectsame(single, runin(c.coord, monthly, answers("out", 1), env),
                 std::string(c.name) + " " + (env.empty() ? "all cores" : env[0]));
    }
  }
}

// An interrupt while the output is written leaves whole records of the
// output a run on one thread writes, and ends the run as an interrupt does.
TEST(Threads, InterruptLeavesWholeRecords) {
  const std::string monthly = joined(grid().lines);
  const outcome single = runin(grid().coord, monthly, answers("out", 2), one);
  ASSERT_EQ(single.run.status, 0);
  int interrupted = 0;
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    tempdir dir("queens-parallel");
    writefile(dir.path / "grid.coord", grid().coord);
    writefile(dir.path / "grid.monthly", monthly);
    testsupport::child c = testsupport::start([&] {
      ::putenv(const_cast<char *>("QUEENS_THREADS=4"));
      if (::chdir(dir.path.c_str()) != 0) ::_exit(120);
      ::execl(queenstest::queens.c_str(), queenstest::queens.c_str(), static_cast<char *>(nullptr));
    });
    testsupport::send(c, answers("out", 2));
    // The weights of a grid point well into the run: its records are being
    // written.
    testsupport::readuntil(c, "\n   610    9 ");
    ::kill(c.pid, signo);
    const int status = testsupport::finish(c);
    const std::string part = readfile(dir.path / "out");
    if (status == 0) continue; // the run was done before the signal came
    ++interrupted;
    EXPECT_EQ(status, 128 + signo);
    EXPECT_TRUE(part.empty() || part.back() == '\n') << "a record cut short";
    EXPECT_TRUE(single.output.compare(0, part.size(), part) == 0) << "not the start of the output";
    EXPECT_TRUE(single.run.console.compare(0, c.output.size(), c.output) == 0)
        << "not the start of the transcript";
  }
  EXPECT_GT(interrupted, 0) << "every run ended before its signal";
}

// A run of `files` (the grid unless given) with `env` in a folder of its own
// that any user may write, `inchild` run in the child just before the
// program starts, which is ended if it has not ended within a minute.
outcome runwith(const std::string &answer, const settings &env,
                const std::function<void()> &inchild, const gridfiles &files = grid()) {
  tempdir dir("queens-parallel");
  fs::permissions(dir.path, fs::perms::all);
  writefile(dir.path / "grid.coord", files.coord);
  writefile(dir.path / "grid.monthly", joined(files.lines));
  writefile(dir.path / "answers", answer);
  outcome o;
  o.run = testsupport::runprogram(queenstest::queens, {}, dir.path, dir.path / "answers", [&] {
    for (const auto &setting : env) ::putenv(const_cast<char *>(setting.c_str()));
    ::alarm(60);
    inchild();
  });
  o.made = fs::is_regular_file(dir.path / "out");
  if (o.made) o.output = readfile(dir.path / "out");
  return o;
}

// Memory that runs out at chosen allocations (failalloc.cpp, preloaded into
// the run), on the threads that the run starts: at each of their first
// allocations, and at their next once the data file is being read or the
// records written; on one thread, there. Each run ends with the report of a
// memory failure, status 255 and an output file that ends with a whole
// record, the start of the output of the run that completes: nothing of it
// when memory ran out while the data file was read, some records when it
// ran out while they were written. The grid begins with grid points that
// have no neighbours, whose console lines are short: those after them take
// more memory to make, still wanted once records are written.
TEST(Threads, MemoryRunningOutEndsWithTheReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer allocates for the program itself, and its library must come "
                  "first: an injector cannot stand in front of it";
#else
  static const gridfiles files = makegrid(120);
  const std::string answer = answers("out", 2);
  const outcome full = runwith(answer, one, [] {}, files);
  ASSERT_EQ(full.run.status, 0) << full.run.errors;
  enum class phase { any, reading, writing };
  struct memorycase {
    std::string what;
    settings env;
    phase when;
  };
  std::vector<memorycase> cases;
  for (int threads : {1, 2, 3, 4}) {
    const std::string n = "QUEENS_THREADS=" + std::to_string(threads);
    for (int after = 0; threads > 1 && after <= 8; ++after) {
      cases.push_back({n + ", from the start after " + std::to_string(after),
                       {n, "FAILALLOC_FROM=start", "FAILALLOC_FILE=grid.monthly",
                        "FAILALLOC_AFTER=" + std::to_string(after)},
                       phase::any});
    }
    settings reading = {n, "FAILALLOC_FILE=grid.monthly", "FAILALLOC_AFTER=0"};
    settings writing = {n, "FAILALLOC_FILE=out", "FAILALLOC_AFTER=0"};
    if (threads == 1) {
      reading.emplace_back("FAILALLOC_FIRST=1");
      writing.emplace_back("FAILALLOC_FIRST=1");
    }
    cases.push_back({n + ", reading the data file", reading, phase::reading});
    cases.push_back({n + ", writing the records", writing, phase::writing});
  }
  for (memorycase &c : cases) {
    c.env.emplace_back("LD_PRELOAD=" FAILALLOC);
    const outcome o = runwith(answer, c.env, [] {}, files);
    ASSERT_EQ(o.run.status, 255) << c.what << ": " << o.run.errors;
    EXPECT_NE(o.run.console.find("? Buffer allocation failed\n"), std::string::npos)
        << c.what << ": "
        << o.run.console.substr(o.run.console.size() -
                                std::min<std::size_t>(o.run.console.size(), 200));
    EXPECT_TRUE(o.output.empty() || o.output.back() == '\n') << c.what << ": a record cut short";
    EXPECT_TRUE(full.output.compare(0, o.output.size(), o.output) == 0)
        << c.what << ": not the start of the output";
    if (c.when == phase::reading) {
      EXPECT_TRUE(o.output.empty()) << c.what;
    } else if (c.when == phase::writing) {
      EXPECT_FALSE(o.output.empty()) << c.what;
    }
  }
#endif
}

// Memory that runs out on the thread that reads the data file as it tells
// a year record that names another year, while the other threads wait for
// the next lines to decode: the run ends with the report, nothing written.
TEST(Threads, MemoryRunningOutTellingAMisreadEndsWithTheReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer allocates for the program itself, and its library must come "
                  "first: an injector cannot stand in front of it";
#else
  gridfiles files = makegrid();
  files.lines[2].replace(0, 5, " 1999"); // grid point 1's second year record
  const std::string answer = answers("out", 2);
  for (int threads : {2, 3}) {
    for (int after = 0; after <= 8; ++after) {
      const std::string n = std::to_string(threads);
      const std::string what = n + " threads, after " + std::to_string(after) + " allocations";
      const outcome o = runwith(answer,
                                {"QUEENS_THREADS=" + n, "FAILALLOC_FILE=grid.monthly",
                                 "FAILALLOC_FIRST=1", "FAILALLOC_AFTER=" + std::to_string(after),
                                 "LD_PRELOAD=" FAILALLOC},
                                [] {}, files);
      EXPECT_EQ(o.run.status, 255) << what << ": " << o.run.errors;
      EXPECT_NE((o.run.console + o.run.errors).find("Buffer allocation failed"), std::string::npos)
          << what << ": " << o.run.errors;
      EXPECT_TRUE(o.output.empty()) << what;
    }
  }
#endif
}

// Threads that the system does not start (here a limit on the processes of
// a user, for whom it is the only one): the run takes as many as it can,
// down to one, says so on standard error, and is otherwise the run of one.
TEST(Threads, FewerWhenTheSystemStartsFewer) {
  const std::string answer = answers("out", 2);
  const outcome single = runin(grid().coord, joined(grid().lines), answer, one);
  ASSERT_EQ(single.run.status, 0);
  settings env = {"QUEENS_THREADS=8"};
#if defined(__SANITIZE_ADDRESS__)
  env.emplace_back("ASAN_OPTIONS=detect_leaks=0"); // the leak check at the end starts a thread
#endif
  for (int processes : {1, 3}) {
    const outcome o = runwith(answer, env, [processes] {
      testsupport::becomeloneuser();
      const rlimit limit{static_cast<rlim_t>(processes), static_cast<rlim_t>(processes)};
      if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(122);
    });
    const std::string what = std::to_string(processes) + " processes";
    const std::string note = "queens: only " + std::to_string(processes) +
                             " of 8 threads could be started (";
    EXPECT_EQ(o.run.status, 0) << what << ": " << o.run.errors;
    EXPECT_EQ(o.run.errors.substr(0, note.size()), note) << what;
    const std::size_t lf = o.run.errors.find('\n');
    EXPECT_EQ(o.run.errors.substr(0, lf).substr(lf - 9), "; using " + std::to_string(processes))
        << what;
    EXPECT_EQ(o.run.errors.substr(lf + 1), single.run.errors) << what << ": one line more";
    EXPECT_EQ(o.run.console, single.run.console) << what;
    EXPECT_TRUE(o.output == single.output) << what;
  }
}

TEST(Threads, SettingOfQueensThreads) {
  const struct {
    const char *value;
    int threads;
  } cases[] = {
      {nullptr, 0},
      {"1", 1},
      {"16", 16},
      {"0016", 16},
      {"99999999999999999999", driver::maxthreads},
      {"", -1},
      {"0", -1},
      {"-2", -1},
      {"+2", -1},
      {" 2", -1},
      {"2 ", -1},
      {"2.5", -1},
      {"two", -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(driver::threads_of(c.value), c.threads) << (c.value ? c.value : "unset");
  }
  const std::string monthly = joined(grid().lines);
  const outcome single = runin(grid().coord, monthly, answers("out", 1), one);
  const outcome bad = runin(grid().coord, monthly, answers("out", 1), {"QUEENS_THREADS=many"});
  const std::string warning = "queens: QUEENS_THREADS is not a positive integer; using ";
  const std::size_t lf = bad.run.errors.find('\n');
  EXPECT_EQ(bad.run.errors.substr(0, warning.size()), warning) << bad.run.errors;
  EXPECT_EQ(bad.run.errors.substr(lf + 1), single.run.errors) << "one line more";
  EXPECT_EQ(bad.run.console, single.run.console);
  EXPECT_TRUE(bad.output == single.output);
}

// The environment of a running process, as its /proc entry shows it.
std::string environmentof(pid_t pid) {
  return readfile(fs::path("/proc") / std::to_string(pid) / "environ");
}

// Waiting threads sleep unless the user chose how they wait: the program
// runs under OMP_WAIT_POLICY=passive, or under the policy it was given.
TEST(Threads, WaitPolicyPassiveUnlessChosen) {
  const struct {
    const char *given;
    const char *runs;
  } cases[] = {{nullptr, "OMP_WAIT_POLICY=passive"}, {"active", "OMP_WAIT_POLICY=active"}};
  for (const auto &c : cases) {
    testsupport::child run = testsupport::start([&] {
      if (c.given != nullptr) {
        ::setenv("OMP_WAIT_POLICY", c.given, 1);
      } else {
        ::unsetenv("OMP_WAIT_POLICY");
      }
      const std::string exe = queenstest::queens.string();
      char *argv[] = {const_cast<char *>(exe.c_str()), nullptr};
      ::execv(exe.c_str(), argv);
    });
    ASSERT_TRUE(testsupport::readuntil(run, "==> ")) << run.output;
    const std::string env = environmentof(run.pid);
    EXPECT_NE(env.find(std::string(c.runs) + '\0'), std::string::npos) << c.runs;
    testsupport::closeinput(run);
    testsupport::finish(run);
  }
}

} // namespace
