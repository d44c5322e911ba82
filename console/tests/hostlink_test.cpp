// The messages between the program and its window host, cut however the
// bytes arrive; and a window host that is not there.
#include "console/hostlink.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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
