// The interrupt check shared by the threads of a parallel loop.
#include "python/src/interrupts.h"

#include <omp.h>

namespace pyqueens {

namespace {

// Soon enough for an interrupt, seldom enough that the check (taking the
// interpreter's lock) costs nothing.
constexpr auto checkgap = std::chrono::milliseconds(50);

} // namespace

bool interruptpoll::stopped() {
  if (stopped_.load(std::memory_order_relaxed)) return true;
  // Thread 0 of a loop's team is the thread that called the smoothing.
  if (!check_ || omp_get_thread_num() != 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < checkgap) return false;
  last_ = now;
  if (!check_()) return false;
  stopped_.store(true, std::memory_order_relaxed);
  return true;
}

void interruptpoll::settle() const {
  if (stopped_.load()) throw interrupted();
}

} // namespace pyqueens
