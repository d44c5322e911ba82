// Whole runs of queens under faults: year spans that wrap, a store far larger
// than the data, closed and broken descriptors, signals, odd files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "driver/tests/runqueens.h"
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
  return testsupport::runprogram(queenstest::queens, {}, dir, in, inchild);
}

// The answers of one run, one a line, and the Return at the pause.
std::string answers(const std::string &coord, const std::string &monthly, const std::string &iyr1,
                    const std::string &iyr2, const std::string &out, const std::string &option) {
  return coord + "\n" + monthly + "\n" + iyr1 + "\n" + iyr2 + "\n(i5,12f7.2)\n" + out + "\n" +
         option + "\n\n";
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
  };
  const spancase cases[] = {
      // (-2147483648 - 2147483647 + 1) x 12 wraps to 24: two records a block,
      // years too wide for i5.
      {"wraps to two years", "grid3x3_option0", "0", "2147483647", "-2147483648",
       withyears(golden("grid3x3_option0", "grid.smoothed"), "*****")},
      // (2147483647 - (-2147483648) + 1) x 12 wraps to 0: headers alone.
      {"wraps to none", "nmon0", "1", "-2147483648", "2147483647",
       golden("nmon0", "grid.smoothed")},
      // 357913942 x 12 wraps to 8: no whole year, headers alone.
      {"wraps to eight months", "nmon0", "1", "1", "357913942",
       golden("nmon0", "grid.smoothed")},
      {"last year before the first", "nmon0", "1", "1950", "1949",
       golden("nmon0", "grid.smoothed")},
  };
  for (const spancase &c : cases) {
    casefolder run("span", c.golden);
    auto r = runwith(run.path,
                     answers("grid.coord", "grid.monthly", c.iyr1, c.iyr2, "out", c.option));
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.console, golden(c.golden, "console")) << c.name;
    EXPECT_EQ(readfile(run.path / "out"), c.output) << c.name;
    EXPECT_EQ(r.errors, "") << c.name;
  }
}

// 12 x (-200000000 - 1 + 1) wraps to 1894967296 months: a store of 68 GB
// for nine grid points, which is either refused or fails at the first block;
// nothing is written past it.
TEST(YearSpans, SpanTooLargeForTheData) {
  casefolder run("hugespan");
  auto r = runwith(run.path, answers("grid.coord", "grid.monthly", "1", "-200000000", "out", "0"));
  EXPECT_EQ(r.status, 255) << r.console;
  EXPECT_NE(r.console.find("? READ(UNIT=10,...\nPress RETURN to quit the program.\n"),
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

} // namespace
