// The number of threads a run works with.
#pragma once

#include <signal.h>

namespace driver {

// The most threads a run starts, whatever QUEENS_THREADS asks.
constexpr int maxthreads = 1024;

// The threads a QUEENS_THREADS value asks for: a decimal number of 1 or
// more (above maxthreads, maxthreads); 0 for nullptr (the variable unset);
// -1 for anything else (empty, a sign, zero, blanks, other characters).
int threads_of(const char *value);

// The threads of this run, decided at the first call: QUEENS_THREADS, else
// as many as the process may use cores, as its CPU affinity says. A value
// that is not a positive integer gets a one-line warning on standard error
// and the default.
int runthreads();

// Signals go to the thread that does the run's I/O, so that an interrupt
// cuts short the system call it waits in: while one of these lives, the
// calling thread holds every signal off, and the threads that a parallel
// region starts meanwhile are born with them held off for good. That thread
// lets them in again, inside the region, with release().
class signalsheld {
public:
  signalsheld();
  ~signalsheld();
  signalsheld(const signalsheld &) = delete;
  signalsheld &operator=(const signalsheld &) = delete;
  void release() const;

private:
  sigset_t before;
};

} // namespace driver
