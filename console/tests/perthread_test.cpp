// Scratch kept per thread: one for each thread, the same from call to call,
// released when its thread ends.
#include "console/perthread.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::atomic<int> released{0};

struct counted {
  int uses = 0;
  ~counted() { released.fetch_add(1); }
};

// Two kinds of the same type stand apart.
thread_local console::perthread<counted> first;
thread_local console::perthread<counted> second;

TEST(PerThread, OnePerThreadReleasedAtItsEnd) {
  counted &mine = first.get();
  ++mine.uses;
  EXPECT_EQ(&first.get(), &mine);
  EXPECT_NE(&second.get(), &mine);
  const int before = released.load();
  const counted *theirs = nullptr;
  int theiruses = 0;
  std::thread other([&] {
    theirs = &first.get();
    theiruses = ++first.get().uses;
    ++second.get().uses;
  });
  other.join();
  EXPECT_NE(theirs, &mine);
  EXPECT_EQ(theiruses, 1);
  EXPECT_EQ(released.load(), before + 2) << "the other thread's two, at its end";
  EXPECT_EQ(first.get().uses, 1);
}

} // namespace
