// Scratch that a thread keeps from call to call, made at its first use
// there: the terminal and the record I/O keep theirs so.
#pragma once

#include <memory>
#include <type_traits>

namespace console {

// What a thread keeps, released when the thread ends.
struct threadscratch {
  virtual ~threadscratch() = default;
  threadscratch *next = nullptr; // kept before this one by the same thread
};

// Hands `s` to the calling thread, which deletes it when it ends. Throws
// std::bad_alloc, `s` still the caller's, when it cannot be kept.
void keepforthread(threadscratch *s);

// One T for each thread that asks for it, made at its first request;
// declared thread_local. A thread_local with a destructor of its own would
// have the C library record its release at each thread's first use, and
// the C library ends the process when that record finds no memory. This
// one holds a plain pointer: the only memory a thread's first use takes is
// its T's, and when there is none the request throws std::bad_alloc as any
// allocation does.
template <class T> class perthread {
public:
  T &get() {
    if (held == nullptr) [[unlikely]] {
      held = make();
    }
    return *held;
  }

private:
  struct kept final : threadscratch {
    T value{};
  };
  static T *make() {
    auto k = std::make_unique<kept>();
    keepforthread(k.get());
    return &k.release()->value;
  }
  T *held = nullptr;
};

static_assert(std::is_trivially_destructible_v<perthread<std::unique_ptr<int>>>,
              "a thread's first use of a perthread records no release");

} // namespace console
