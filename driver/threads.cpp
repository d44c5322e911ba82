// The number of threads a run works with: QUEENS_THREADS or the usable cores.
#include "driver/threads.h"

#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <string>

#include "recordio/statements.h"

namespace driver {

namespace {

int usablecores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

int decide() {
  const char *value = std::getenv("QUEENS_THREADS");
  int asked = threads_of(value);
  if (asked > 0) return asked;
  int cores = usablecores();
  if (asked < 0) {
    recordio::iodiagnostic(recordio::diagnostic::warning,
                           "QUEENS_THREADS is not a positive integer; using " +
                               std::to_string(cores) + " threads");
  }
  return cores;
}

} // namespace

int threads_of(const char *value) {
  if (value == nullptr) return 0;
  if (*value == '\0') return -1;
  long n = 0;
  for (const char *p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
    if (n > maxthreads) n = maxthreads + 1;
  }
  if (n == 0) return -1;
  return n > maxthreads ? maxthreads : static_cast<int>(n);
}

signalsheld::signalsheld() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
}

signalsheld::~signalsheld() { release(); }

void signalsheld::release() const { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

int runthreads() {
  static const int threads = decide();
  return threads;
}

} // namespace driver
