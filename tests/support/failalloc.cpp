// Test support: memory that runs out at chosen allocations of the threads a
// program starts. Preloaded into the program under test (LD_PRELOAD), it
// stands in front of the C library's allocator, through which the C++
// runtime's operator new and the C library itself allocate.
//
//   FAILALLOC_AFTER=N  once armed, each thread but the process's first makes
//                      N allocations; every one after them fails (ENOMEM),
//                      as when memory is gone for good.
//   FAILALLOC_FILE=NAME  the file (its name without the folder) whose reads
//                      and writes pace the failures: the injector is armed
//                      at the first of them, and after each later one that
//                      the first thread makes inside a parallel region, that
//                      thread waits until another allocation has failed or
//                      every other thread sleeps (two seconds at the most,
//                      ten in all). So the other threads do the work they
//                      can, and fail there, whatever share of it each would
//                      have taken.
//   FAILALLOC_FROM=start  armed from the start instead.
//   FAILALLOC_FIRST=1  the first thread's allocations fail so too (for a
//                      program that runs on that thread alone).
//
// Without FAILALLOC_AFTER nothing fails and nothing waits. Nothing here
// allocates.
#include <dirent.h>
#include <fcntl.h>
#include <omp.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
}

namespace {

long allowed = -1;          // FAILALLOC_AFTER; -1: nothing fails
const char *pace = nullptr; // FAILALLOC_FILE
bool firsttoo = false;      // FAILALLOC_FIRST
std::atomic<bool> armed{false};
std::atomic<long> failures{0};
std::atomic<int> waitleft{10000}; // milliseconds the first thread may still wait

// Read as the process starts, before it starts any thread.
[[gnu::constructor]] void configure() {
  const char *after = std::getenv("FAILALLOC_AFTER");
  if (after == nullptr) return;
  allowed = std::strtol(after, nullptr, 10);
  pace = std::getenv("FAILALLOC_FILE");
  const char *from = std::getenv("FAILALLOC_FROM");
  armed.store(pace == nullptr || (from != nullptr && std::strcmp(from, "start") == 0));
  firsttoo = std::getenv("FAILALLOC_FIRST") != nullptr;
}

// In the static block of each thread's storage, which a thread has from its
// start: their first use takes no memory.
[[gnu::tls_model("initial-exec")]] thread_local int first = -1; // the process's first thread
[[gnu::tls_model("initial-exec")]] thread_local long made = 0;  // allocations since arming

bool firstthread() {
  if (first < 0) first = ::gettid() == ::getpid() ? 1 : 0;
  return first == 1;
}

// Whether this allocation is to fail.
bool refused() {
  if (allowed < 0 || !armed.load() || (firstthread() && !firsttoo) || made++ < allowed) {
    return false;
  }
  failures.fetch_add(1);
  errno = ENOMEM;
  return true;
}

// Whether fd is an open file of the pacing name.
bool pacing(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const char *base = std::strrchr(path, '/');
  return std::strcmp(base != nullptr ? base + 1 : path, pace) == 0;
}

// Whether every thread but this one sleeps: waits for something other than
// a processor (the state in its stat file is neither R nor D).
bool othersasleep() {
  const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const pid_t self = ::gettid();
  bool asleep = true;
  alignas(dirent64) char entries[4096];
  for (ssize_t n; asleep && (n = ::getdents64(dir, entries, sizeof entries)) > 0;) {
    for (ssize_t at = 0; asleep && at < n;) {
      const auto *e = reinterpret_cast<const dirent64 *>(entries + at);
      at += e->d_reclen;
      if (e->d_name[0] < '0' || e->d_name[0] > '9' || std::atoi(e->d_name) == self) continue;
      char name[300];
      char stat[512];
      std::snprintf(name, sizeof name, "%s/stat", e->d_name);
      const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue; // ended meanwhile
      const ssize_t k = ::syscall(SYS_read, fd, stat, sizeof stat - 1);
      ::close(fd);
      if (k <= 0) continue;
      stat[k] = '\0';
      const char *command = std::strrchr(stat, ')'); // its end: the command may hold anything
      const char state = command != nullptr && command[1] != '\0' ? command[2] : 'R';
      asleep = state != 'R' && state != 'D';
    }
  }
  ::close(dir);
  return asleep;
}

// After a transfer on fd.
void transferred(int fd) {
  if (allowed < 0 || pace == nullptr || fd <= STDERR_FILENO || !firstthread() || !pacing(fd)) {
    return;
  }
  if (!armed.exchange(true) || !omp_in_parallel()) return;
  // Sleeping threads are told from those that only wait for the lock of
  // another by two looks a millisecond apart.
  const long before = failures.load();
  for (int ms = 0, asleep = 0;
       ms < 2000 && asleep < 2 && failures.load() == before && waitleft.fetch_sub(1) > 0; ++ms) {
    const timespec step{0, 1000000};
    ::nanosleep(&step, nullptr);
    asleep = othersasleep() ? asleep + 1 : 0;
  }
}

} // namespace

extern "C" {

void *malloc(std::size_t n) { return refused() ? nullptr : __libc_malloc(n); }

void *calloc(std::size_t n, std::size_t size) {
  return refused() ? nullptr : __libc_calloc(n, size);
}

void *realloc(void *p, std::size_t n) { return refused() ? nullptr : __libc_realloc(p, n); }

void *memalign(std::size_t align, std::size_t n) {
  return refused() ? nullptr : __libc_memalign(align, n);
}

void *aligned_alloc(std::size_t align, std::size_t n) { return memalign(align, n); }

int posix_memalign(void **out, std::size_t align, std::size_t n) {
  void *p = memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

ssize_t read(int fd, void *to, std::size_t n) {
  const ssize_t k = ::syscall(SYS_read, fd, to, n);
  const int error = errno;
  transferred(fd);
  errno = error;
  return k;
}

ssize_t writev(int fd, const iovec *parts, int count) {
  const ssize_t k = ::syscall(SYS_writev, fd, parts, count);
  const int error = errno;
  transferred(fd);
  errno = error;
  return k;
}

} // extern "C"
