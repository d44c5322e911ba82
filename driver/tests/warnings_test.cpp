// Whole runs of queens that write warnings and notes: what each says on
// standard error, and the exit status --strict gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "driver/tests/runqueens.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using queenstest::batchargs;
using queenstest::runqueens;
using testsupport::readfile;
using testsupport::tempdir;

namespace {

// A folder holding the files of the golden case `name`.
struct casefolder : tempdir {
  explicit casefolder(const std::string &name) : tempdir("queens-warnings-" + name) {
    queenstest::copycase(name, path);
  }
};

// --strict: a run that wrote a warning ends with 3 once its files are
// complete; a run with notes alone, or none, ends with 0; a run that ends
// otherwise keeps its status.
TEST(Strict, ExitStatusThreeAfterAWarning) {
  struct strictcase {
    const char *name;
    const char *folder; // the golden case whose files the run reads
    std::vector<std::string> args;
    bool answers;       // the case's answers are piped in
    int status;
  };
  std::vector<std::string> yearsoff = batchargs("1901", "1902", "0");
  std::vector<std::string> clean = batchargs("1950", "1951", "0");
  std::vector<std::string> negative = batchargs("1950", "1951", "1"); // a note only
  for (auto *args : {&yearsoff, &clean, &negative}) args->push_back("--strict");
  const strictcase cases[] = {
      {"a year record off, batch", "year_mismatch", yearsoff, false, 3},
      {"no warning, batch", "grid3x3_option0", clean, false, 0},
      {"a note only, batch", "grid3x3_option1", negative, false, 0},
      {"no warning, the dialogue", "grid3x3_option0", {"--strict"}, true, 0},
      {"a year record off, the dialogue", "year_mismatch", {"--strict"}, true, 3},
      {"an I/O error report wins", "monthly_block_short", {"--strict"}, true, 255},
  };
  for (const strictcase &c : cases) {
    casefolder run(c.folder);
    if (c.answers && !fs::exists(run.path / "answers")) {
      testsupport::writefile(run.path / "answers",
                             "grid.coord\ngrid.monthly\n1901\n1902\n(i5,12f7.2)\nout\n0\n\n");
    }
    auto r = runqueens(run.path, c.answers ? run.path / "answers" : fs::path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.errors;
    if (c.status == 3 || c.status == 0) {
      auto plain = runqueens(run.path, c.answers ? run.path / "answers" : fs::path(),
                             std::vector<std::string>(c.args.begin(), c.args.end() - 1));
      EXPECT_EQ(plain.status, 0) << c.name;
      EXPECT_EQ(r.console, plain.console) << c.name;
      EXPECT_EQ(r.errors, plain.errors) << c.name;
    }
  }
}

// A grid of nx x ny points 0.5 apart from (10.25, 45.25) and two years
// from 1950, every series the same pattern shifted, with no -10.0: its
// coordinate lines and its monthly data lines, for a case to change.
struct gridlines {
  std::vector<std::string> coord;
  std::vector<std::string> monthly;
  int nx;
  int ny;

  gridlines(int x = 3, int y = 3, bool latfirst = false) : nx(x), ny(y) {
    char line[160];
    for (int i = 0; i < nx * ny; ++i) {
      const double lon = 10.25 + 0.5 * (i % nx);
      const double lat = 45.25 + 0.5 * (i / nx);
      std::snprintf(line, sizeof line, "%8.2f%8.2f", lon, lat);
      coord.emplace_back(line);
      std::snprintf(line, sizeof line, "%5d%8.2f%8.2f  test cell", i + 1, latfirst ? lat : lon,
                    latfirst ? lon : lat);
      monthly.emplace_back(line);
      for (int year = 0; year < 2; ++year) monthly.push_back(record(i, year, "%7.2f"));
    }
  }
  // Year record `year` (from 0) of grid point i (from 0), its values written by `value`.
  // Separated by commas, the year takes no more columns than its digits.
  static std::string record(int i, int year, const char *value, const char *sep = "") {
    char field[32];
    std::snprintf(field, sizeof field, *sep != '\0' ? "%d" : "%5d", 1950 + year);
    std::string text = field;
    for (int m = 0; m < 12; ++m) {
      std::snprintf(field, sizeof field, value, month(i, year, m));
      text += sep + std::string(field);
    }
    return text;
  }
  static double month(int i, int year, int m) {
    return ((year * 12 + m) * 5 % 41) - 9.5 + 0.25 * i;
  }
  // The monthly line of grid point ig (from 1): 0 its header, else year record k.
  std::string &line(int ig, int k) { return monthly[static_cast<std::size_t>((ig - 1) * 3 + k)]; }
  void write(const fs::path &dir) const {
    std::string c;
    std::string m;
    for (const std::string &l : coord) c += l + "\n";
    for (const std::string &l : monthly) m += l + "\n";
    testsupport::writefile(dir / "grid.coord", c);
    testsupport::writefile(dir / "grid.monthly", m);
  }
};

// Every misread of a monthly data file is one line on standard error at the
// first line that shows it, with the grid point and year, and a count at the
// end of the run when there are more; the same for one thread and several,
// and by the block readers and the reads one statement at a time (a format
// of two lines a record). Nothing else is written for them.
TEST(Misreads, EachToldAtItsFirstLineWithACount) {
  struct misreadcase {
    const char *name;
    std::function<void(gridlines &)> change;
    std::vector<std::string> more; // options beside the batch run's
    std::string format;
    std::string weighting;
    std::string says;
    std::string first = "1950"; // the years asked for
    std::string last = "1951";
  };
  auto cut = [](std::size_t n) {
    return [n](gridlines &g) { g.monthly.back().resize(n); };
  };
  // Two lines a year record: the year and six values, five blanks and six more.
  auto twolines = [](gridlines &g) {
    std::vector<std::string> out;
    for (std::size_t k = 0; k < g.monthly.size(); ++k) {
      if (k % 3 == 0) {
        out.push_back(g.monthly[k]);
      } else {
        out.push_back(g.monthly[k].substr(0, 47));
        out.push_back("     " + g.monthly[k].substr(47));
      }
    }
    g.monthly = out;
  };
  const std::string twoformat = "(i5,6f7.2/5x,6f7.2)";
  const std::string shortline = "the record ends after column 61, before the last field its "
                                "format reads; the rest is read as blanks\n";
  const misreadcase cases[] = {
      {"a cut last line", cut(61), {}, "", "0",
       "queens: grid.monthly, line 27: grid point 9, year 1951: " + shortline},
      {"the records of grid point 2 cut",
       [](gridlines &g) {
         g.line(2, 1).resize(61);
         g.line(2, 2).resize(30);
       },
       {}, "", "0",
       "queens: grid.monthly, line 5: grid point 2, year 1950: " + shortline +
           "queens: 2 year records end before the last field their format reads\n"},
      {"a format narrower than the records",
       [](gridlines &g) {
         for (std::string &line : g.monthly) std::replace(line.begin(), line.end(), '-', ' ');
       },
       {}, "(i5,12f6.2)", "0",
       "queens: grid.monthly, line 2: grid point 1, year 1950: text past column 77, the last "
       "its format reads: is the format narrower than the records?\n"
       "queens: 18 year records hold text past the columns their format reads\n"},
      {"a header line longer than 100 characters",
       [](gridlines &g) { g.line(3, 0) += std::string(70, ' ') + "end"; }, {}, "", "0",
       "queens: grid.monthly, line 7: grid point 3: the header line is longer than the 100 "
       "characters kept; the rest is not written\n"},
      {"a header line longer than 100 characters of blanks",
       [](gridlines &g) { g.line(3, 0) += std::string(90, ' '); }, {}, "", "0", ""},
      {"the coordinate file out of step", [](gridlines &g) { std::swap(g.coord[4], g.coord[5]); },
       {}, "", "0",
       "queens: grid.monthly, line 13: grid point 5: the header line does not hold the grid "
       "point's coordinates 11.25 45.75 as its numbers 2 and 3, where grid point 1's holds its "
       "own: is the coordinate file in step with the data?\n"
       "queens: 2 header lines do not hold their grid point's coordinates\n"},
      {"headers with the latitude first",
       [](gridlines &g) { g = gridlines(3, 3, true); }, {}, "", "0", ""},
      {"headers without the coordinates",
       [](gridlines &g) {
         for (int ig = 1; ig <= 9; ++ig) g.line(ig, 0) = "station " + std::to_string(ig);
       },
       {}, "", "0", ""},
      {"a missing-value code",
       [](gridlines &g) {
         for (int k : {1, 2}) g.line(4, k).replace(5, 28, "-999.90-999.90-999.90-999.90");
       },
       {}, "", "0",
       "queens: grid.monthly, line 11: grid point 4, year 1950: -999.9 makes up 3.7 % of the "
       "monthly values: if it marks missing months, give --missing -999.9\n"},
      {"a missing-value code given",
       [](gridlines &g) {
         for (int k : {1, 2}) g.line(4, k).replace(5, 28, "-999.90-999.90-999.90-999.90");
       },
       {"--missing", "-999.9"}, "", "0", ""},
      {"a large value that is no code",
       [](gridlines &g) { g.line(4, 1).replace(5, 14, " -98.99 -98.99"); }, {}, "", "0", ""},
      {"every correlation skips months", [](gridlines &g) { g.line(1, 1).replace(5, 14, " -10.00 -10.00"); },
       {}, "", "1",
       "queens: every correlation leaves out months 1 to 2: grid point 1 holds -10.0 in 2 of "
       "its first 48 months\n"},
      {"no correlation to skip months of",
       [](gridlines &g) { g.line(1, 1).replace(5, 14, " -10.00 -10.00"); }, {}, "", "0", ""},
      {"years other than those asked for", {}, {}, "", "0",
       "queens: grid.monthly, line 2: the record's year 1950 is not the year asked for, 1949\n"
       "queens: 18 year records name another year than the one asked for\n",
       "1949", "1950"},
      {"records by commas",
       [](gridlines &g) {
         for (int ig = 1; ig <= 9; ++ig) {
           for (int k : {1, 2}) g.line(ig, k) = gridlines::record(ig - 1, k - 1, "%.2f", ",");
         }
       },
       {}, "", "0", ""},
      {"records by commas, the last values missing",
       [](gridlines &g) {
         g.line(9, 2) = gridlines::record(8, 1, "%.2f", ",");
         g.line(9, 2).resize(g.line(9, 2).rfind(','));
       },
       {}, "", "0",
       "queens: grid.monthly, line 27: grid point 9, year 1951: the record ends after column 68, "
       "before the last field its format reads; the rest is read as blanks\n"},
      {"a flag column passed over",
       [](gridlines &g) {
         for (int ig = 1; ig <= 9; ++ig) {
           for (int k : {1, 2}) g.line(ig, k) = gridlines::record(ig - 1, k - 1, "%6.2fF");
         }
       },
       {}, "(i5,12(f6.2,1x))", "0", ""},
      {"two lines a record, one cut",
       [&](gridlines &g) {
         twolines(g);
         g.monthly[9].resize(30);
       },
       {}, twoformat, "0",
       "queens: grid.monthly, line 10: grid point 2, year 1951: the record ends after column 30, "
       "before the last field its format reads; the rest is read as blanks\n"},
      {"two lines a record, the coordinate file out of step",
       [&](gridlines &g) {
         twolines(g);
         std::swap(g.coord[4], g.coord[5]);
       },
       {}, twoformat, "0",
       "queens: grid.monthly, line 21: grid point 5: the header line does not hold the grid "
       "point's coordinates 11.25 45.75 as its numbers 2 and 3, where grid point 1's holds its "
       "own: is the coordinate file in step with the data?\n"
       "queens: 2 header lines do not hold their grid point's coordinates\n"},
  };
  for (const misreadcase &c : cases) {
    for (const char *threads : {"1", "3"}) {
      tempdir run("queens-misreads");
      gridlines g;
      if (c.change) c.change(g);
      g.write(run.path);
      std::vector<std::string> args = batchargs(c.first, c.last, c.weighting);
      if (!c.format.empty()) args[9] = c.format;
      args.insert(args.end(), c.more.begin(), c.more.end());
      args.push_back("--quiet");
      auto r = testsupport::runprogram(queenstest::queens, args, run.path, {},
                                       [threads] { ::setenv("QUEENS_THREADS", threads, 1); });
      EXPECT_EQ(r.status, 0) << c.name << ", threads " << threads << "\n" << r.errors;
      EXPECT_EQ(r.errors, c.says) << c.name << ", threads " << threads;
    }
  }
}

// At the dialogue a typed answer that is not an integer is said before the
// question comes again; where options answer some questions, answers that
// end at another say which option answers it.
TEST(Misreads, AnswersAtTheDialogue) {
  struct answercase {
    const char *name;
    std::vector<std::string> args;
    std::string answers;
    int status;
    std::string says;
  };
  const std::string rest = "(i5,12f7.2)\nout\n0\n\n";
  const answercase cases[] = {
      {"a year that is no integer", {}, "grid.coord\ngrid.monthly\n19x0\n1950\n1951\n" + rest, 0,
       "queens: '19x0' is not an integer: the first year is asked again\n"},
      {"a year longer than a record may be", {},
       "grid.coord\ngrid.monthly\n" + std::string(1100000, '1') + "\n1950\n1951\n" + rest, 0,
       "queens: the answer is longer than 1048576 characters: the first year is asked again\n"},
      {"an option that is no integer", {},
       "grid.coord\ngrid.monthly\n1950\n1951\n(i5,12f7.2)\nout\n1.5\n0\n\n", 0,
       "queens: '1.5' is not an integer: the weighting option is asked again\n"},
      {"answers that end at a year", {"--coords", "grid.coord", "--data", "grid.monthly"},
       "1950\n", 255,
       "queens: the answers ended at the question for the last year; --last-year answers it\n"},
      {"answers that end at the format",
       {"--coords", "grid.coord", "--data", "grid.monthly", "--first-year", "1950"}, "1951\n", 255,
       "queens: the answers ended at the question for the record format; --format answers it\n"},
      {"answers that end in a run without options", {}, "grid.coord\n", 255, ""},
  };
  for (const answercase &c : cases) {
    tempdir run("queens-answers");
    gridlines().write(run.path);
    testsupport::writefile(run.path / ".answers", c.answers);
    auto r = testsupport::runprogram(queenstest::queens, c.args, run.path, run.path / ".answers");
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.errors, c.says) << c.name;
  }
}

// A signal that ends the run is named, with what became of the files.
TEST(Misreads, ASignalThatEndsTheRun) {
  tempdir run("queens-signal");
  gridlines().write(run.path);
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
    auto child = testsupport::start([&run] {
      if (::chdir(run.path.c_str()) != 0) ::_exit(120);
      int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(122);
      ::execl(queenstest::queens.c_str(), queenstest::queens.c_str(), static_cast<char *>(nullptr));
      ::_exit(121);
    });
    testsupport::send(child, "grid.coord\ngrid.monthly\n");
    ASSERT_TRUE(testsupport::readuntil(child, "first year"));
    ::kill(child.pid, signo);
    EXPECT_EQ(testsupport::finish(child), 128 + signo);
    EXPECT_EQ(readfile(run.path / ".stderr"),
              "queens: SIG" + std::string(sigabbrev_np(signo)) +
                  " ended the run: every file is written out up to its last whole record\n");
  }
}

// A clean run, a generated grid without -10.0, writes no warning: under
// --strict it ends with 0, and standard error holds no more than notes.
TEST(Misreads, NoneInACleanRun) {
  tempdir run("queens-clean");
  gridlines(40, 30).write(run.path);
  for (const char *weighting : {"0", "1", "2"}) {
    std::vector<std::string> args = batchargs("1950", "1951", weighting);
    args.push_back("--strict");
    auto r = runqueens(run.path, {}, args);
    EXPECT_EQ(r.status, 0) << weighting << "\n" << r.errors;
    EXPECT_EQ(r.errors, "") << weighting;
  }
}

// -h is --help, and the help lists every exit status.
TEST(CommandLine, ShortHelpAndTheExitStatuses) {
  tempdir run("queens-help");
  auto help = runqueens(run.path, {}, {"--help"});
  auto h = runqueens(run.path, {}, {"-h"});
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.console, help.console);
  EXPECT_NE(help.console.find("--strict"), std::string::npos);
  EXPECT_NE(help.console.find("3 with --strict"), std::string::npos);
}

} // namespace
