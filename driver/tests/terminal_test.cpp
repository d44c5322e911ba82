// queens at a terminal: the end-of-input key at a year prompt is a failed
// answer and the question is asked again, as long as the terminal is there;
// the progress line on a terminal that is standard error alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "driver/tests/runqueens.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Reads what the program shows until `text` has appeared `times` times, or
// the program ends, or a generous time passes.
bool waitfor(int fd, std::string &shown, const std::string &text, int times) {
  for (int waited = 0; waited < 200; ++waited) {
    int seen = 0;
    for (auto at = shown.find(text); at != std::string::npos; at = shown.find(text, at + 1)) ++seen;
    if (seen >= times) return true;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char block[4096];
      ssize_t k = read(fd, block, sizeof block);
      if (k <= 0) return false;
      shown.append(block, static_cast<std::size_t>(k));
    }
  }
  return false;
}

void type(int fd, const std::string &keys) {
  ASSERT_EQ(write(fd, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

TEST(Terminal, EndOfInputKeyAtYearPromptAsksAgain) {
  testsupport::tempdir run("queens-terminal");
  const fs::path cases = queenstest::casedir;
  fs::copy_file(cases / "grid3x3_option0" / "grid.coord", run.path / "grid.coord");
  fs::copy_file(cases / "grid3x3_option0" / "grid.monthly", run.path / "grid.monthly");
  const std::string exe = queenstest::queens.string();

  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(run.path.c_str()) != 0) _exit(120);
    execl(exe.c_str(), exe.c_str(), static_cast<char *>(nullptr));
    _exit(121);
  }

  std::string shown;
  const std::string first = "Enter monthly data first year";
  ASSERT_TRUE(waitfor(master, shown, "coordinate file name", 1)) << shown;
  type(master, "grid.coord\n");
  ASSERT_TRUE(waitfor(master, shown, "monthly data file name", 1)) << shown;
  type(master, "grid.monthly\n");
  ASSERT_TRUE(waitfor(master, shown, first, 1)) << shown;
  type(master, "\x04"); // the terminal's end-of-input character
  ASSERT_TRUE(waitfor(master, shown, first, 2)) << shown;
  type(master, "1950\n1951\n(i5,12f7.2)\nout\n0\n");
  ASSERT_TRUE(waitfor(master, shown, "*** stop Lorvantessim ***", 1)) << shown;
  type(master, "\n");

  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_EQ(testsupport::readfile(run.path / "out"),
            testsupport::readfile(cases / "grid3x3_option0" / "expected.grid.smoothed"));
  // Standard output is the terminal too: no progress line mixes with it.
  EXPECT_EQ(shown.find("grid point 1 of"), std::string::npos) << shown;
}

// With standard error a terminal and standard output a file, a line tells how
// far the reading and the smoothing have got, drawn over itself, and is
// taken away at the end; the console and the files are those of any run.
// Standard error as a file never gets it: the golden cases compare it whole.
TEST(Terminal, ProgressLineOnStandardErrorAlone) {
  testsupport::tempdir run("queens-progress");
  const fs::path cases = queenstest::casedir;
  for (const char *name : {"grid.coord", "grid.monthly", "answers"}) {
    fs::copy_file(cases / "grid3x3_option0" / name, run.path / name);
  }
  const std::string exe = queenstest::queens.string();

  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(run.path.c_str()) != 0) _exit(120);
    int in = open("answers", O_RDONLY);
    int out = open("console", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(120);
    dup2(in, 0);
    dup2(out, 1);
    dup2(slave, 2);
    close(master);
    execl(exe.c_str(), exe.c_str(), static_cast<char *>(nullptr));
    _exit(121);
  }
  close(slave);
  std::string shown;
  for (;;) {
    char block[4096];
    ssize_t k = read(master, block, sizeof block);
    if (k <= 0) break; // the program has ended and closed the terminal
    shown.append(block, static_cast<std::size_t>(k));
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);

  const std::string erase = "\r\x1b[K";
  for (const char *line : {"queens: reading grid point 1 of 9 (11%)",
                           "queens: reading grid point 9 of 9 (100%)",
                           "queens: smoothing grid point 1 of 9 (11%)",
                           "queens: smoothing grid point 9 of 9 (100%)"}) {
    EXPECT_NE(shown.find(erase + line), std::string::npos) << line << "\n" << shown;
  }
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown; // drawn over itself, never a new line
  ASSERT_GE(shown.size(), erase.size());
  EXPECT_EQ(shown.substr(shown.size() - erase.size()), erase) << shown; // gone at the end
  EXPECT_EQ(testsupport::readfile(run.path / "console"),
            testsupport::readfile(cases / "grid3x3_option0" / "expected.console"));
  EXPECT_EQ(testsupport::readfile(run.path / "grid.smoothed"),
            testsupport::readfile(cases / "grid3x3_option0" / "expected.grid.smoothed"));
}

} // namespace
