// queens --window against a stand-in for its window host (console/tests/
// fakehost.cpp), copied beside a copy of the program where it looks for the
// host: an interrupt while the program waits on the host ends the run with
// 128 + the signal's number, and a host that does not end by itself is
// ended with the run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "driver/tests/runqueens.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using testsupport::readfile;
using testsupport::tempdir;

namespace {

// The answers to the bundled example's questions, then Return at the pause.
const std::string answers =
    "Lgrid.coord|Lgrid.monthly|L1981|L1983|L(i5,12f7.2)|Lgrid.smoothed|L1|L";

struct hostcase {
  const char *name;
  std::vector<std::pair<const char *, std::string>> host; // FAKEHOST_ variables
  int status;
  std::string errors;
};

TEST(WindowHost, WaitsOnTheHost) {
#ifndef QUEENS_WINDOW_HOST
  GTEST_SKIP() << "queens is built without the window console (Qt 6 Widgets was not found)";
#endif
  const std::string term = std::to_string(SIGTERM);
  // The example's note, and the line of a signal that ends the run.
  const std::string skipped = "queens: every correlation leaves out months 1 to 3: grid point 1 "
                              "holds -10.0 in 3 of its first 48 months\n";
  const std::string signalled =
      "queens: SIGTERM ended the run: every file is written out up to its last whole record\n";
  const hostcase cases[] = {
      {"an interrupt while the window is awaited",
       {{"FAKEHOST_START", "silent"}, {"FAKEHOST_TERM_MS", "300"}},
       128 + SIGTERM, signalled},
      {"a host that keeps running after the stop, deaf to SIGTERM",
       {{"FAKEHOST_REPLIES", answers}, {"FAKEHOST_LINGER", "1"}, {"FAKEHOST_DEAF", "1"}},
       0, skipped},
      {"an interrupt while the host is awaited after the stop",
       {{"FAKEHOST_REPLIES", answers}, {"FAKEHOST_LINGER", "term"}},
       128 + SIGTERM, skipped + signalled},
  };
  for (const hostcase &c : cases) {
    tempdir run("queens-windowhost");
    fs::copy_file(queenstest::queens, run.path / "queens");
    fs::create_symlink(FAKEHOST, run.path / "queens-window");
    queenstest::copyexample(run.path);
    const fs::path log = run.path / "host.log";
    const fs::path pid = run.path / "host.pid";
    auto r = testsupport::runprogram(run.path / "queens", {"--window"}, run.path, {}, [&] {
      ::alarm(60); // kept across exec: a run that hangs fails
      ::setenv("FAKEHOST_LOG", log.c_str(), 1);
      ::setenv("FAKEHOST_PID", pid.c_str(), 1);
      for (const auto &[name, value] : c.host) ::setenv(name, value.c_str(), 1);
    });
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.errors;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    const pid_t host = std::atoi(readfile(pid).c_str());
    EXPECT_TRUE(host > 0 && ::kill(host, 0) != 0 && errno == ESRCH)
        << c.name << ": the host is still running";
  }
}

} // namespace
