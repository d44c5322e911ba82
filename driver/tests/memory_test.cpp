// Memory that runs out at each allocation of a whole run in turn: every run
// ends with the report of the failure, status 255, and no more of the
// output than whole records of the run that completes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/tests/runqueens.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

namespace fs = std::filesystem;
using testsupport::readfile;
using testsupport::tempdir;

namespace {

#if !defined(__SANITIZE_ADDRESS__)
struct sweepcase {
  std::string what;
  std::string threads;           // QUEENS_THREADS
  std::vector<std::string> args; // empty: the dialogue, answered by answers.txt
  std::string output;            // the file the run writes
  bool text;                     // whether the output is records of text
};

testsupport::programrun runfailing(const sweepcase &c, const fs::path &dir, long after) {
  fs::remove(dir / c.output);
  const fs::path input = c.args.empty() ? dir / "answers.txt" : fs::path();
  return testsupport::runprogram(queenstest::queens, c.args, dir, input, [&] {
    ::setenv("QUEENS_THREADS", c.threads.c_str(), 1);
    if (after < 0) return;
    // Armed once main begins, on every thread, and only for the program's
    // own allocations: the C libraries beneath it (the OpenMP runtime,
    // netCDF-C) end the process themselves when theirs fail.
    ::setenv("FAILALLOC_FROM", "main", 1);
    ::setenv("FAILALLOC_FIRST", "1", 1);
    ::setenv("FAILALLOC_CALLS", "new", 1);
    ::setenv("FAILALLOC_AFTER", std::to_string(after).c_str(), 1);
    ::setenv("LD_PRELOAD", FAILALLOC, 1);
  });
}
#endif

} // namespace

TEST(Memory, RunningOutAtAnyAllocationEndsWithTheReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer allocates for the program itself, and its library must come "
                  "first: an injector cannot stand in front of it";
#else
  const std::vector<std::string> batch = {
      "--coords",    "grid.coord", "--data",   "grid.monthly", "--first-year", "1981",
      "--last-year", "1983",       "--format", "(i5,12f7.2)",  "--weighting",  "2"};
  auto with = [&batch](std::vector<std::string> more) {
    std::vector<std::string> args = batch;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  std::vector<sweepcase> cases = {
      {"the dialogue, one thread", "1", {}, "grid.smoothed", true},
      {"a batch run with a weights file, three threads", "3",
       with({"--output", "out.txt", "--weights-file", "weights.csv", "--missing", "-99.9",
             "--anomalies"}),
       "out.txt", true},
  };
#ifdef QUEENS_NCGEN
  cases.push_back({"a netCDF output, two threads", "2", with({"--output", "out.nc", "--quiet"}),
                   "out.nc", false});
#endif
  for (const sweepcase &c : cases) {
    tempdir dir("queens-memory");
    queenstest::copyexample(dir.path, {"grid.coord", "grid.monthly", "answers.txt"});
    const testsupport::programrun full = runfailing(c, dir.path, -1);
    ASSERT_EQ(full.status, 0) << c.what << ": " << full.errors;
    const std::string whole = readfile(dir.path / c.output);
    // Each run fails one allocation later, until one makes no more.
    testsupport::programrun last;
    long after = 0;
    for (; after < 100000; ++after) {
      last = runfailing(c, dir.path, after);
      if (last.status != 255) break;
      const std::string where = c.what + ", after " + std::to_string(after) + " allocations";
      ASSERT_NE((last.console + last.errors).find("Buffer allocation failed"), std::string::npos)
          << where << ": " << last.errors;
      const std::string made = readfile(dir.path / c.output);
      if (c.text) {
        ASSERT_TRUE(made.empty() || made.back() == '\n') << where << ": a record cut short";
        ASSERT_TRUE(whole.compare(0, made.size(), made) == 0) << where << ": not its start";
      } else {
        // Made under another name and renamed once complete: where it
        // stands, memory ran out after it was finished.
        ASSERT_TRUE(made.empty() || made.size() == whole.size()) << where << ": a part left";
      }
    }
    EXPECT_EQ(last.status, 0) << c.what << ", after " << after
                              << " allocations: " << last.errors.substr(0, 400);
    EXPECT_GT(after, 100) << c.what << ": the injector failed nothing";
  }
#endif
}
