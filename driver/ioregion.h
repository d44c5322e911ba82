// A parallel region whose thread 0 does the run's I/O beside its share of
// the work.
#pragma once

#include <omp.h>

#include "driver/threads.h"

namespace driver {

// A region of `threads` threads in which thread 0, with the signals let in,
// does the transfers `io` while every thread, thread 0 once its transfers
// are done, does its share of `work`.
template <class Io, class Work> void withio(int threads, Io io, Work work) {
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
  }
}

} // namespace driver
