// The terminal console: lines from a pipe and a terminal, shown records, interrupts.
#include "console/console.h"

#include <cerrno>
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

// A run started with standard descriptors closed gets /dev/null on them,
// so the first file it opens is not taken for the console.
TEST(ConsoleStart, ClosedStandardDescriptorsGetDevNull) {
  auto r = run([] {
    ::close(STDIN_FILENO);
    ::close(STDERR_FILENO);
    console::start();
    int fails = 0;
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0) fails |= 1;
    if (::fcntl(STDERR_FILENO, F_GETFD) < 0) fails |= 2;
    int next = ::open("/dev/null", O_RDONLY);
    if (next <= STDERR_FILENO) fails |= 4;
    std::string line;
    if (console::take_line(line)) fails |= 8; // standard input is /dev/null: ended
    std::_Exit(fails);
  });
  EXPECT_EQ(r.status, 0);
}

// Signals ignored when the run began stay ignored; SIGPIPE and SIGXFSZ are
// ignored, so that they come back as write errors.
TEST(ConsoleStart, SignalDispositions) {
  auto r = run([] {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_DFL);
    console::start();
    auto handler = [](int signo) {
      struct sigaction now {};
      ::sigaction(signo, nullptr, &now);
      return now.sa_handler;
    };
    int fails = 0;
    if (handler(SIGHUP) != SIG_IGN) fails |= 1;
    if (handler(SIGINT) == SIG_IGN || handler(SIGINT) == SIG_DFL) fails |= 2;
    if (handler(SIGTERM) == SIG_IGN || handler(SIGTERM) == SIG_DFL) fails |= 4;
    if (handler(SIGPIPE) != SIG_IGN) fails |= 8;
    if (handler(SIGXFSZ) != SIG_IGN) fails |= 16;
    std::_Exit(fails);
  });
  EXPECT_EQ(r.status, 0);
}

// Nobody reads the console output: the write fails with EPIPE instead of
// killing the process, and the run is asked to end as by an interrupt.
TEST(ConsoleOutput, BrokenPipeAsksTheRunToEnd) {
  auto r = run([] {
    console::start();
    int ends[2];
    if (::pipe(ends) != 0) std::_Exit(100);
    ::close(ends[0]);
    ::dup2(ends[1], STDOUT_FILENO);
    int fails = 0;
    if (console::show("lost", true) != EPIPE) fails |= 1;
    if (console::interrupt_signal() != SIGPIPE) fails |= 2;
    if (console::output_failed()) fails |= 4;
    std::_Exit(fails);
  });
  EXPECT_EQ(r.status, 0);
}

// Standard output on /dev/full: the write fails, what is still shown goes
// to standard error, and no line is awaited.
TEST(ConsoleOutput, FailureMovesToStandardError) {
  auto r = run(
      [] {
        console::start();
        int full = ::open("/dev/full", O_WRONLY);
        int saved = ::dup(STDOUT_FILENO);
        ::dup2(full, STDOUT_FILENO);
        ::dup2(saved, STDERR_FILENO); // standard error is where the test reads
        int fails = 0;
        if (console::show("lost", true) != ENOSPC) fails |= 1;
        if (!console::output_failed()) fails |= 2;
        if (console::show("on standard error", true) != 0) fails |= 4;
        std::string line;
        if (console::take_line(line)) fails |= 8;
        console::show_error("queens: a diagnostic", console::linekind::note);
        std::_Exit(fails);
      },
      "a line that is not awaited\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "on standard error\nqueens: a diagnostic\n");
}

} // namespace

// A diagnostic line shows every byte that a terminal would take as a control
// character as \xHH, so that a file's bytes quoted in it cannot drive the
// terminal; other bytes, UTF-8 letters among them, stay as they are.
TEST(ConsoleErrors, ControlCharactersShownEscaped) {
  struct row {
    const char *name;
    std::string text;
    std::string shown;
  };
  const row rows[] = {
      {"plain", "queens: grid.monthly, line 5", "queens: grid.monthly, line 5"},
      {"title sequence", "a \x1b]0;owned\x07 b", "a \\x1b]0;owned\\x07 b"},
      {"line ends and tab", "one\rtwo\nthree\tfour", "one\\x0dtwo\\x0athree\\x09four"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"UTF-8 letters", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8d",
       "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8c\x8d"},
      {"C1 control in UTF-8", "a\xc2\x9b[2J", "a\\xc2\\x9b[2J"},
      {"C1 control as a byte", "a\x9b[2J \x85", "a\\x9b[2J \\x85"},
      {"bytes of no UTF-8 sequence", "\xe9t\xe9 \xc0\x9b \xff", "\xe9t\xe9 \xc0\\x9b \xff"},
      {"sequence cut short", "\xe2\x82", "\xe2\\x82"},
      {"longer than one write", std::string(10000, '\x1b'),
       [] {
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "\\x1b";
         return s;
       }()},
  };
  for (const row &r : rows) {
    auto got = run([&] {
      ::dup2(STDOUT_FILENO, STDERR_FILENO); // standard error is where the test reads
      console::show_error(r.text, console::linekind::fault);
      std::_Exit(0);
    });
    EXPECT_EQ(got.output, r.shown + "\n") << r.name;
  }
}

// A line longer than the characters a take keeps is delivered cut short;
// what of it is left unread is the next take's, or skip_line drops it.
TEST(ConsoleInput, LinesCutShort) {
  const std::string longline(200000, 'a'); // longer than the console's read block
  auto r = run(
      [] {
        console::start();
        std::string line;
        bool cut = true;
        int fails = 0;
        if (!console::take_line(line, 3, &cut) || line != "abc" || cut) fails |= 1; // read whole
        if (!console::take_line(line, 3, &cut) || line != "xy" || cut) fails |= 2;
        if (!console::take_line(line, 10, &cut) || line != std::string(10, 'a') || !cut) fails |= 4;
        if (!console::skip_line()) fails |= 8;
        if (!console::take_line(line, 10, &cut) || line != "b" || cut) fails |= 16;
        if (!console::take_line(line, 10, &cut) || line != std::string(10, 'a') || !cut)
          fails |= 32;
        if (!console::take_line(line, 10, &cut) || line.empty()) fails |= 64; // goes on in it
        if (!console::skip_line() || console::skip_line()) fails |= 128;      // then the input ends
        std::_Exit(fails);
      },
      "abcdefgh\nxy\n" + longline + "\nb\n" + longline);
  EXPECT_EQ(r.status, 0);
}
