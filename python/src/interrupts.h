// Stopping a long smoothing when an interrupt comes.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace pyqueens {

// Asked, on the thread that called the smoothing, whether to stop it (an
// interrupt came); empty: it runs to its end.
using interruptcheck = std::function<bool()>;

// The smoothing stopped, the check having said so.
struct interrupted {};

// The check as the threads of a parallel loop share it: the calling thread
// asks it between its pieces of work, at most every few hundredths of a
// second; once it has said so, every thread skips the rest.
class interruptpoll {
public:
  explicit interruptpoll(const interruptcheck &check) : check_(check) {}
  // Whether to skip the next piece of work, on any thread of the loop.
  bool stopped();
  // After the loop: throws interrupted when it was stopped.
  void settle() const;

private:
  const interruptcheck &check_;
  std::atomic<bool> stopped_{false};
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

} // namespace pyqueens
