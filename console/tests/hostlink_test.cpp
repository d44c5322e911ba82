// The messages between the program and its window host, cut however the
// bytes arrive and bounded in length; a window host that is not there, and
// hosts that misbehave.
#include "console/hostlink.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

using console::hostlink::kind;

struct message {
  char k;
  std::string payload;
};

TEST(HostLink, MessagesWholeWhateverTheCut) {
  const message sent[] = {
      {kind::show_open, " Enter the first year ==> "},
      {kind::take, ""},
      {kind::line, "1981"},
      {kind::show_line, std::string(70000, 'x')}, // a length past two bytes
      {kind::show_line, std::string(1, '\0') + "\a"},
      {kind::shut, ""},
  };
  std::string bytes;
  for (const message &m : sent) console::hostlink::put(bytes, static_cast<kind>(m.k), m.payload);
  for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{5}, bytes.size()}) {
    console::hostlink::reader in;
    std::vector<message> got;
    for (std::size_t at = 0; at < bytes.size(); at += cut) {
      in.feed(bytes.data() + at, std::min(cut, bytes.size() - at));
      message m{};
      while (in.next(m.k, m.payload)) got.push_back(m);
    }
    ASSERT_EQ(got.size(), std::size(sent)) << "cut " << cut;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].k, sent[i].k) << "cut " << cut << " message " << i;
      EXPECT_EQ(got[i].payload, sent[i].payload) << "cut " << cut << " message " << i;
    }
  }
}

TEST(HostLink, HeaderAndLength) {
  std::string bytes;
  console::hostlink::put(bytes, kind::line, std::string(258, 'a'));
  ASSERT_EQ(bytes.size(), 5u + 258u);
  EXPECT_EQ(bytes.substr(0, 5), std::string("L\0\0\1\2", 5));
}

// A header that promises more than a message carries is not this link's:
// the reader takes nothing more, whatever follows.
TEST(HostLink, HeaderThatPromisesTooMuch) {
  struct headercase {
    const char *name;
    std::uint32_t length;
    bool broken;
  };
  const std::size_t largest = console::hostlink::largest_payload;
  const headercase cases[] = {
      {"the largest payload", static_cast<std::uint32_t>(largest), false},
      {"one byte more", static_cast<std::uint32_t>(largest + 1), true},
      {"4 GiB", 0xffffffffu, true},
  };
  for (const headercase &c : cases) {
    std::string bytes = "L";
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(c.length >> shift);
    console::hostlink::reader in;
    in.feed(bytes.data(), bytes.size());
    char k = 0;
    std::string payload;
    EXPECT_FALSE(in.next(k, payload)) << c.name;
    EXPECT_EQ(in.broken(), c.broken) << c.name;
    std::string next;
    console::hostlink::put(next, kind::line, "1981");
    in.feed(next.data(), next.size());
    EXPECT_FALSE(c.broken && in.next(k, payload)) << c.name;
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// The address space of this process from now on may grow by `bytes` at the
// most (false when it cannot be limited).
bool limitgrowth(std::size_t bytes) {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  if (!(statm >> pages)) return false;
  const auto most = static_cast<rlim_t>(pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + bytes);
  rlimit limit{most, most};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}
#endif

// A message always pending in part while a million go through: what was
// taken is dropped, so the reader holds little more than one message.
TEST(HostLink, HoldsOnlyWhatIsNotTaken) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer cannot run under a limit on the address space";
#else
  auto r = testsupport::run([] {
    std::string message;
    console::hostlink::put(message, kind::show_line, std::string(100, 'x'));
    // Each piece is the rest of one message and the first byte of the next.
    const std::string piece = message.substr(1) + message.substr(0, 1);
    if (!limitgrowth(std::size_t{32} << 20)) std::_Exit(3);
    console::hostlink::reader in;
    in.feed(message.data(), 1);
    std::size_t taken = 0;
    char k = 0;
    std::string payload;
    try {
      for (int i = 0; i < 1000000; ++i) {
        in.feed(piece.data(), piece.size());
        while (in.next(k, payload)) ++taken;
      }
    } catch (const std::bad_alloc &) {
      std::fputs("out of memory after ", stdout);
    }
    std::printf("%zu taken", taken);
  });
  EXPECT_EQ(r.status, testsupport::returned_status);
  EXPECT_EQ(r.output, "1000000 taken");
#endif
}

// Without a host beside the program or on the PATH the console stays the
// terminal and says why.
TEST(WindowLink, NoHost) {
  auto r = testsupport::run([] {
    ::setenv("PATH", "/nonexistent", 1);
    std::string why;
    bool opened = console::open_window(why);
    console::show(std::string(opened ? "opened" : "not opened: ") + why, true);
  });
  EXPECT_EQ(r.output, "not opened: queens-window was not found beside queens or on the PATH\n");
}

// The program's side of the link, against a stand-in host: what the host was
// sent, and what the console made of its replies.
struct linkcase {
  const char *name;
  const char *replies; // the host's answers to the line requests, in turn
  std::string log;     // the messages the host got
  std::string outcome; // the program's reads: 1[line], or 0 and the interrupt's signal
};

TEST(WindowLink, RecordsAndLinesThroughTheHost) {
  testsupport::tempdir dir("queens-fakehost");
  std::filesystem::create_symlink(FAKEHOST, dir.path / "queens-window");
  const std::string start = "T[ Enter the first year ==> ]\n";
  const linkcase cases[] = {
      {"a line, then the end-of-input key", "L1981|E", start + "R[]\nN[line]\nP[]\nX[]\n",
       "1[1981] 0/0 "},
      {"the pause's request says so", "L|L", start + "R[]\nN[line]\nP[]\nX[]\n", "1[] 1[] "},
      {"the interrupt key", "I", start + "R[]\nX[]\n", "0/" + std::to_string(SIGINT) + " "},
      {"a host that goes away is a hang-up", "G", start + "R[]\n",
       "0/" + std::to_string(SIGHUP) + " "},
      {"a header that promises 4 GiB is a hang-up", "B", start + "R[]\nend of link\n",
       "0/" + std::to_string(SIGHUP) + " "},
  };
  for (const linkcase &c : cases) {
    ::setenv("FAKEHOST_REPLIES", c.replies, 1);
    ::setenv("FAKEHOST_LOG", dir.file("log").c_str(), 1);
    const std::string path = dir.path.string();
    auto r = testsupport::run([&path] {
      ::setenv("PATH", path.c_str(), 1);
      console::start();
      std::string why;
      if (!console::open_window(why)) std::_Exit(3);
      console::show(" Enter the first year ==> ", false);
      // Reads until an interrupt, the pause's line among them.
      std::string outcome;
      for (int read = 0; read < 2 && console::interrupt_signal() == 0; ++read) {
        if (read == 1) console::pausing();
        std::string line;
        if (console::take_line(line)) {
          outcome += "1[" + line + "] ";
          if (read == 0) console::show("line", true);
        } else {
          outcome += "0/" + std::to_string(console::interrupt_signal()) + " ";
        }
      }
      console::shutdown();
      std::fputs(outcome.c_str(), stdout);
    });
    EXPECT_EQ(r.status, testsupport::returned_status) << c.name;
    EXPECT_EQ(r.output, c.outcome) << c.name;
    EXPECT_EQ(testsupport::readfile(dir.path / "log"), c.log) << c.name;
  }
}

} // namespace

namespace {

// A run of the program's side of the link in a child, against the stand-in
// host set up by FAKEHOST_ variables: what the child printed, what the host
// was sent, and whether the host had ended when the child had.
struct hostrun {
  int status;
  std::string output;
  std::string log;
  std::string fds; // the descriptors the host was started with
  bool hostgone;
};

using hostsetup = std::vector<std::pair<const char *, std::string>>;

hostrun againstfakehost(const hostsetup &host, const std::function<void()> &body) {
  testsupport::tempdir dir("queens-fakehost");
  std::filesystem::create_symlink(FAKEHOST, dir.path / "queens-window");
  auto r = testsupport::run([&] {
    for (const char *name : {"FAKEHOST_REPLIES", "FAKEHOST_START", "FAKEHOST_TERM_MS",
                             "FAKEHOST_DEAF", "FAKEHOST_LINGER"}) {
      ::unsetenv(name);
    }
    for (const auto &[name, value] : host) ::setenv(name, value.c_str(), 1);
    ::setenv("FAKEHOST_LOG", dir.file("log").c_str(), 1);
    ::setenv("FAKEHOST_PID", dir.file("pid").c_str(), 1);
    ::setenv("FAKEHOST_FDS", dir.file("fds").c_str(), 1);
    ::setenv("PATH", dir.path.c_str(), 1);
    console::start();
    body();
  });
  const pid_t pid = std::atoi(testsupport::readfile(dir.path / "pid").c_str());
  std::string fds = testsupport::readfile(dir.path / "fds");
  if (!fds.empty()) fds.pop_back();
  return {r.status, r.output, testsupport::readfile(dir.path / "log"), fds,
          pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH};
}

// Opens the window, shows up to `records` records of 64 KiB while no
// interrupt has come, and ends the run, printing what came of each step.
void openshowend(int records) {
  std::string why;
  const bool opened = console::open_window(why);
  std::string outcome = opened ? "opened" : "not opened: " + why;
  if (opened) {
    const std::string record(65536, 'x');
    for (int i = 0; i < records && console::interrupt_signal() == 0; ++i) {
      console::show(record, true);
    }
    outcome += ", shutdown " + std::to_string(console::shutdown());
  }
  outcome += ", signal " + std::to_string(console::interrupt_signal());
  std::fputs(outcome.c_str(), stdout);
}

struct faultcase {
  const char *name;
  hostsetup host;
  int records;
  std::string outcome;
  std::string log;
};

void expectrun(const faultcase &c) {
  const hostrun r = againstfakehost(c.host, [&c] { openshowend(c.records); });
  EXPECT_EQ(r.status, testsupport::returned_status) << c.name;
  EXPECT_EQ(r.output, c.outcome) << c.name;
  EXPECT_EQ(r.log, c.log) << c.name;
  EXPECT_TRUE(r.hostgone) << c.name << ": the host is still running";
}

const std::string sigterm = std::to_string(SIGTERM);

// Every wait on the host ends at an interrupt or has a limit, and the host
// has ended when the program does: asked to with SIGTERM, made to with
// SIGKILL 2 seconds later.
TEST(WindowLink, HostsThatMisbehave) {
  const faultcase cases[] = {
      {"a window that never comes up, and an interrupt while it is awaited",
       {{"FAKEHOST_START", "silent"}, {"FAKEHOST_TERM_MS", "300"}},
       0,
       "not opened: queens-window could not open its window, signal " + sigterm,
       ""},
      {"a window that stops reading, and an interrupt while a record waits to go",
       {{"FAKEHOST_START", "stalled"}, {"FAKEHOST_TERM_MS", "300"}},
       1000000,
       "opened, shutdown 0, signal " + sigterm,
       ""},
      {"a host that closes the link at the end but keeps running, deaf to SIGTERM",
       {{"FAKEHOST_LINGER", "1"}, {"FAKEHOST_DEAF", "1"}},
       1,
       "opened, shutdown 0, signal 0",
       "N<65536 bytes>\nX[]\nTERM\n"},
      {"an interrupt while the host is awaited at the end",
       {{"FAKEHOST_LINGER", "term"}},
       0,
       "opened, shutdown " + sigterm + ", signal " + sigterm,
       "X[]\n"},
  };
  for (const faultcase &c : cases) expectrun(c);
}

// The wait for the window has a limit of 10 seconds.
TEST(WindowLink, WindowThatNeverComesUp) {
  expectrun({"a window that never comes up, deaf to SIGTERM",
             {{"FAKEHOST_START", "silent"}, {"FAKEHOST_DEAF", "1"}},
             0,
             "not opened: queens-window could not open its window, signal 0",
             "TERM\n"});
}

// Descriptors the program inherited without close-on-exec stay with it.
TEST(WindowLink, OnlyTheLinkAndTheStandardDescriptors) {
  const hostrun r = againstfakehost({}, [] {
    if (::open("/dev/null", O_RDONLY) < 0 || ::dup2(STDIN_FILENO, 9) != 9) std::_Exit(3);
    openshowend(0);
  });
  EXPECT_EQ(r.output, "opened, shutdown 0, signal 0");
  EXPECT_EQ(r.fds, "0 1 2 3");
}

// The diagnostics go to standard error and to the window, apart from the
// records, their control characters shown alike.
TEST(WindowLink, DiagnosticsGoToTheWindowToo) {
  const hostrun r = againstfakehost({}, [] {
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    std::string why;
    if (!console::open_window(why)) std::_Exit(3);
    console::show("a record", true);
    console::show_error("queens: grid point 7 has no neighbour", console::linekind::note);
    console::show_error("queens: 'a\x1b]0;b': a warning", console::linekind::warning);
    console::shutdown();
  });
  EXPECT_EQ(r.output, "queens: grid point 7 has no neighbour\nqueens: 'a\\x1b]0;b': a warning\n");
  EXPECT_EQ(r.log, "N[a record]\nD[queens: grid point 7 has no neighbour]\n"
                   "D[queens: 'a\\x1b]0;b': a warning]\nX[]\n");
}

// A record longer than one message carries goes in pieces, each cut before
// the first byte of a character.
TEST(WindowLink, LongRecordInPieces) {
  const std::size_t largest = console::hostlink::largest_payload;
  const hostrun r = againstfakehost({}, [largest] {
    std::string why;
    if (!console::open_window(why)) std::_Exit(3);
    console::show(std::string(largest - 1, 'x') + "\xc3\xa9yz", true);
    console::shutdown();
  });
  EXPECT_EQ(r.log, "T<" + std::to_string(largest - 1) + " bytes>\nN[\xc3\xa9yz]\nX[]\n");
}

} // namespace
