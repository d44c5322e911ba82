// The terminal console: lines from a pipe and a terminal, shown records, interrupts.
#include "console/console.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/child.h"

namespace {

using testsupport::run;

// Takes lines until the input ends and shows each as [line], then whether
// the input has ended for good.
void echolines() {
  std::string line;
  while (console::take_line(line)) {
    console::show("[" + line + "]", true);
  }
  console::show(console::input_ended() ? "ended" : "open", true);
}

struct linecase {
  const char *name;
  std::string input;
  std::string shown;
};

TEST(ConsoleInput, LinesFromAPipe) {
  const std::string longline(100000, 'x'); // longer than the console's read block
  const linecase cases[] = {
      {"plain", "1950\n1999\n", "[1950]\n[1999]\nended\n"},
      {"empty lines are lines", "\n\na\n", "[]\n[]\n[a]\nended\n"},
      {"last line without its line end", "a\nlast", "[a]\n[last]\nended\n"},
      {"nothing at all", "", "ended\n"},
      {"carriage returns are the record layer's", "a\r\n", "[a\r]\nended\n"},
      {"a line longer than a block", longline + "\nz\n", "[" + longline + "]\n[z]\nended\n"},
  };
  for (const linecase &c : cases) {
    auto r = run(echolines, c.input);
    EXPECT_EQ(r.status, testsupport::returned_status) << c.name;
    EXPECT_EQ(r.output, c.shown) << c.name;
  }
}

TEST(ConsoleInput, EndStaysEnded) {
  auto r = run(
      [] {
        std::string line = "kept?";
        bool first = console::take_line(line);
        bool second = console::take_line(line);
        console::show(std::string(first ? "1" : "0") + (second ? "1" : "0") + "[" + line + "]",
                      true);
      },
      "");
  EXPECT_EQ(r.output, "00[]\n");
}

TEST(ConsoleOutput, OpenRecordThenLineEnd) {
  auto r = run([] {
    console::show(" prompt ==> ", false);
    console::show("", false);
    console::show("answer", true);
    console::show("", true);
    console::show("\a", true); // the bell goes to the terminal as it is
  });
  EXPECT_EQ(r.output, " prompt ==> answer\n\n\a\n");
}

// At a terminal the end-of-input key ends one read and delivers nothing of
// what was typed before it; the next read waits for a new line.
TEST(ConsoleInput, TerminalEndOfInputKey) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);
  testsupport::child c = testsupport::start([&] {
    int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) std::_Exit(3);
    ::dup2(fd, STDIN_FILENO);
    std::string line;
    bool got = console::take_line(line);
    console::show(std::string(got ? "line" : "end") + "[" + line + "]", true);
    console::show(console::input_ended() ? "ended" : "open", true);
    got = console::take_line(line);
    console::show(std::string(got ? "line" : "end") + "[" + line + "]", true);
  });
  // Typed: "abc", the end-of-input key twice (the first passes "abc" on
  // without a line end, the second at once ends the read), then a line.
  testsupport::writeall(master, "abc\x04\x04next\n");
  int status = testsupport::finish(c);
  ::close(master);
  EXPECT_EQ(status, testsupport::returned_status);
  EXPECT_EQ(c.output, "end[]\nopen\nline[next]\n");
}

TEST(ConsoleInterrupt, SignalSetsTheFlagOnly) {
  auto r = run([] {
    console::start();
    console::show(std::to_string(console::interrupt_signal()), true);
    std::raise(SIGHUP);
    console::show(std::to_string(console::interrupt_signal()), true);
    std::string line;
    console::show(console::take_line(line) ? "line" : "no line", true);
  }, "waiting\n");
  EXPECT_EQ(r.status, testsupport::returned_status);
  EXPECT_EQ(r.output, "0\n" + std::to_string(SIGHUP) + "\nno line\n");
}

// A wait for input that blocks returns when a signal comes.
TEST(ConsoleInterrupt, BlockedWaitReturns) {
  testsupport::child c = testsupport::start([] {
    console::start();
    console::show("waiting", true);
    std::string line;
    bool got = console::take_line(line);
    console::show(std::string(got ? "line " : "no line ") + std::to_string(console::interrupt_signal()),
                  true);
  });
  ASSERT_TRUE(testsupport::readuntil(c, "waiting\n"));
  EXPECT_TRUE(testsupport::stillrunning(c, 100));
  ::kill(c.pid, SIGTERM);
  int status = testsupport::finish(c);
  EXPECT_EQ(status, testsupport::returned_status);
  EXPECT_EQ(c.output, "waiting\nno line " + std::to_string(SIGTERM) + "\n");
}

} // namespace
