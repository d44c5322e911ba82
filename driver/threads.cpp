// The number of threads a run works with: QUEENS_THREADS or the usable cores.
#include "driver/threads.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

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

// The threads of this process, as the system counts them; 0 when it cannot
// be told.
int threadsnow() {
  std::FILE *status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  int n = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Threads: %d", &n) == 1) break;
  }
  std::fclose(status);
  return n;
}

} // namespace

int startable(int wanted, int &error) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 1;
  if (std::size_t size = stacksize_of(std::getenv("OMP_STACKSIZE")); size != 0) {
    pthread_attr_setstacksize(&attr, size);
  } else if (std::size_t gnu = stacksize_of(std::getenv("GOMP_STACKSIZE")); gnu != 0) {
    pthread_attr_setstacksize(&attr, gnu);
  }
  std::atomic<int> go{0};
  auto park = [](void *flag) -> void * {
    static_cast<std::atomic<int> *>(flag)->wait(0);
    return nullptr;
  };
  const int before = threadsnow();
  std::vector<pthread_t> started;
  int made = 1;
  {
    const signalsheld held;
    try {
      started.reserve(static_cast<std::size_t>(wanted));
      for (; made < wanted; ++made) {
        pthread_t t;
        if ((error = pthread_create(&t, &attr, park, &go)) != 0) break;
        started.push_back(t);
      }
    } catch (const std::bad_alloc &) {
      error = ENOMEM;
      made = static_cast<int>(started.size()) + 1;
    }
    go.store(1);
    go.notify_all();
    for (pthread_t t : started) pthread_join(t, nullptr);
  }
  pthread_attr_destroy(&attr);
  // A thread joined is not yet gone for the system's count of a user's
  // processes: the runtime's threads are started once it is.
  for (int waited = 0; before > 0 && threadsnow() > before && waited < 1000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return made;
}

namespace {

// The threads of the run: as many of those decided as can be started. The
// OpenMP runtime ends the process when it cannot start the threads of a
// region; it keeps those of the first for the regions after it, which are
// of the same size. So they are tried first, and the region's started at
// once with as many as could be.
int startthreads(int wanted) {
  int error = 0;
  const int made = wanted > 1 ? startable(wanted, error) : wanted;
  if (made < wanted) {
    recordio::iodiagnostic(recordio::diagnostic::note,
                           "only " + std::to_string(made) + " of " + std::to_string(wanted) +
                               " threads could be started (" + std::strerror(error) +
                               "); using " + std::to_string(made));
  }
  if (made > 1) {
    // Started, to be kept for the regions of the run; each counts itself in,
    // for the compiler leaves out a region that does nothing.
    const signalsheld held;
    std::atomic<int> started{0};
#pragma omp parallel num_threads(made)
    started.fetch_add(1, std::memory_order_relaxed);
  }
  return made;
}

} // namespace

std::size_t stacksize_of(const char *value) {
  if (value == nullptr) return 0;
  const char *p = value;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p < '0' || *p > '9') return 0;
  std::size_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (n > (SIZE_MAX - 9) / 10) return 0;
    n = n * 10 + static_cast<std::size_t>(*p - '0');
  }
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  int shift = 10; // kilobytes when no unit is given
  switch (std::toupper(static_cast<unsigned char>(*p))) {
  case 'B': shift = 0; ++p; break;
  case 'K': shift = 10; ++p; break;
  case 'M': shift = 20; ++p; break;
  case 'G': shift = 30; ++p; break;
  default: break;
  }
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p != '\0' || n > (SIZE_MAX >> shift)) return 0;
  return n << shift;
}

int threads_of(const char *value) {
  if (value == nullptr) return 0;
  if (*value == '\0') return -1;
  long n = 0;
  for (const char *p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
    // Capping at 1025 after each digit keeps n from overflowing however long the number is: the
    // next step gives at most 10259. The loop still runs on, so a stray character after many
    // digits is rejected.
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

// The mask applies to the calling thread, so a thread other than the constructing one can take on
// the saved mask.
void signalsheld::release() const { pthread_sigmask(SIG_SETMASK, &before, nullptr); }

int runthreads() {
  static const int threads = startthreads(decide());
  return threads;
}

} // namespace driver
