// A parallel region whose thread 0 does the run's I/O beside its share of
// the work.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <omp.h>

#include "driver/threads.h"

namespace driver {

// A region of `threads` threads in which thread 0, with the signals let in,
// does the transfers `io` while every thread, thread 0 once its transfers
// are done, does its share of `work`. One thread does both in turn, outside
// any region (the work's loops then run whole on it), just as thread 0 does
// them when no other thread has come to the work yet. Then, the transfers
// done, every thread does its share of `after`. Their loops are
// sharedloops.
//
// Memory that runs out (std::bad_alloc) leaves the region as it leaves the
// three on one thread: thrown again on this thread once the region is
// done, the three's shares on the other threads done too.
template <class Io, class Work, class After>
void withio(int threads, Io io, Work work, After after) {
  if (threads < 2) {
    io();
    work();
    after();
    return;
  }
  const signalsheld held;
  iodone done;
  std::atomic<bool> nomemory{false};
  auto guarded = [&nomemory](auto &&part) {
    try {
      part();
    } catch (const std::bad_alloc &) {
      nomemory.store(true, std::memory_order_relaxed);
    }
  };
#pragma omp parallel num_threads(threads)
  {
    if (omp_get_thread_num() == 0) {
      held.release();
      guarded(io);
      done.raise();
    }
    guarded(work);
    done.await();
    guarded(after);
  }
  if (nomemory.load(std::memory_order_relaxed)) throw std::bad_alloc();
}

// The iterations 0 to count - 1 of a loop that the threads of a region
// share: each thread that comes to each() takes the next `chunk` of them
// until none is left; on one thread, outside any region, each() takes them
// all in order. One is made for each loop, before the region, which shares
// it. The iterations are handed out here rather than by the OpenMP runtime,
// which allocates for a loop outside a region and ends the process when it
// finds no memory.
class sharedloop {
public:
  explicit sharedloop(std::int64_t taken) : chunk(taken) {}
  sharedloop(const sharedloop &) = delete;
  sharedloop &operator=(const sharedloop &) = delete;

  template <class Index, class Body> void each(Index count, Body body) {
    const auto n = static_cast<std::int64_t>(count);
    for (;;) {
      const std::int64_t from = next.fetch_add(chunk, std::memory_order_relaxed);
      if (from >= n) return;
      const std::int64_t to = std::min(n, from + chunk);
      for (std::int64_t i = from; i < to; ++i) body(static_cast<Index>(i));
    }
  }

private:
  const std::int64_t chunk;
  std::atomic<std::int64_t> next{0};
};

template <class Io, class Work> void withio(int threads, Io io, Work work) {
  withio(threads, io, work, [] {});
}

} // namespace driver
