// The messages between the program and its window host, cut however the
// bytes arrive; and a window host that is not there.
#include "console/hostlink.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/child.h"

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

} // namespace
