// The number of threads a run works with.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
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
// and the default. When the system refuses to start that many, as many as
// it starts (down to one, this thread alone), with a note on standard error.
int runthreads();

// Starts wanted - 1 threads beside this one, as the OpenMP runtime starts
// those of a region (with the signals held off and its stack size), lets
// them end again, and returns how many of them, this one included, could be
// started; `error` is the system's reason for the first that could not.
// The runtime ends the process when it cannot start the threads of a
// region: a region's size is tried here first.
int startable(int wanted, int &error);

// The stack size in bytes that an OMP_STACKSIZE value asks the threads of
// the OpenMP runtime to get: a decimal number, optionally followed by B, K,
// M or G (K when none), blanks around it; 0 for nullptr or anything else.
std::size_t stacksize_of(const char *value);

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

// Raised by the I/O thread of a parallel region when its transfers are
// done: the other threads, their share of the work finished, sleep on it
// rather than spin at the region's end while that thread reads or writes.
// They sleep at once: an atomic's wait would first yield the core again
// and again, which on a busy machine hands it to another process.
class iodone {
public:
  void raise() {
    {
      const std::lock_guard lock(m);
      done = true;
    }
    raised.notify_all();
  }
  void await() {
    std::unique_lock lock(m);
    raised.wait(lock, [this] { return done; });
  }

private:
  std::mutex m;
  std::condition_variable raised;
  bool done = false;
};

} // namespace driver
