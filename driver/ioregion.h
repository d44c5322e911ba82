// A parallel region whose thread 0 does the run's I/O beside its share of
// the work.
#pragma once

#include <omp.h>

#include "driver/threads.h"

namespace driver {

// A region of `threads` threads in which thread 0, with the signals let in,
// does the transfers `io` while every thread, thread 0 once its transfers
// are done, does its share of `work`. One thread does both in turn, outside
// any region (the work's loops then run whole on it), just as thread 0 does
// them when no other thread has come to the work yet. Then, the transfers
// done, every thread does its share of `after`.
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
#pragma omp parallel num_threads(threads)
  {
    if (omp_get_thread_num() == 0) {
      held.release();
      io();
      done.raise();
    }
    work();
    done.await();
    after();
  }
}

template <class Io, class Work> void withio(int threads, Io io, Work work) {
  withio(threads, io, work, [] {});
}

} // namespace driver
