// Whole runs of queens that write warnings and notes: what each says on
// standard error, and the exit status --strict gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/tests/runqueens.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using queenstest::casedir;
using queenstest::runqueens;
using testsupport::readfile;
using testsupport::tempdir;

namespace {

// A folder holding the files of the golden case `name`.
struct casefolder : tempdir {
  explicit casefolder(const std::string &name) : tempdir("queens-warnings-" + name) {
    for (const auto &entry : fs::directory_iterator(casedir / name)) {
      fs::copy_file(entry.path(), path / entry.path().filename());
    }
  }
};

std::vector<std::string> batchargs(const std::string &first, const std::string &last,
                                   const std::string &weighting) {
  return {"--coords",    "grid.coord", "--data",   "grid.monthly", "--first-year",  first,
          "--last-year", last,         "--format", "(i5,12f7.2)",  "--output",      "out",
          "--weighting", weighting};
}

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
