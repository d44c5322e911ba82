// Test support: memory that runs out at chosen allocations of the threads a
// program starts. Preloaded into the program under test (LD_PRELOAD), it
// stands in front of the C library's allocator and of the C++ runtime's
// operator new.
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
//   FAILALLOC_FROM=main  armed as the program's main function begins, after
//                      the constructors of its static objects (which no
//                      handler of the program can stand in front of).
//   FAILALLOC_FIRST=1  the first thread's allocations fail so too (for a
//                      program that runs on that thread alone).
//   FAILALLOC_CALLS=new  only operator new counts and fails, the C++ code's
//                      allocations: those of the C library and of C
//                      libraries (the OpenMP runtime, netCDF-C, HDF5), some
//                      of which end the process themselves when one fails,
//                      are left alone.
//
// Without FAILALLOC_AFTER nothing fails and nothing waits. Nothing here
// allocates.
#include <dirent.h>
#include <dlfcn.h>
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
#include <new>

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
}

// The C library's start of a program, which calls its main function.
using mainfunction = int (*)(int, char **, char **);
using startfunction = int (*)(mainfunction, int, char **, void (*)(), void (*)(), void (*)(),
                              void *);

namespace {

long allowed = -1;          // FAILALLOC_AFTER; -1: nothing fails
const char *pace = nullptr; // FAILALLOC_FILE
bool firsttoo = false;      // FAILALLOC_FIRST
std::atomic<bool> armed{false};
std::atomic<long> failures{0};
std::atomic<int> waitleft{10000}; // milliseconds the first thread may still wait
bool frommain = false;            // FAILALLOC_FROM=main
bool newonly = false;             // FAILALLOC_CALLS=new
startfunction librarystart = nullptr;
mainfunction programmain = nullptr;

// Read as the process starts, before it starts any thread.
[[gnu::constructor]] void configure() {
  // Looked up before anything can fail.
  librarystart = reinterpret_cast<startfunction>(::dlsym(RTLD_NEXT, "__libc_start_main"));
  const char *after = std::getenv("FAILALLOC_AFTER");
  if (after == nullptr) return;
  allowed = std::strtol(after, nullptr, 10);
  pace = std::getenv("FAILALLOC_FILE");
  const char *from = std::getenv("FAILALLOC_FROM");
  frommain = from != nullptr && std::strcmp(from, "main") == 0;
  armed.store((pace == nullptr && !frommain) ||
              (from != nullptr && std::strcmp(from, "start") == 0));
  firsttoo = std::getenv("FAILALLOC_FIRST") != nullptr;
  const char *calls = std::getenv("FAILALLOC_CALLS");
  newonly = calls != nullptr && std::strcmp(calls, "new") == 0;
}

// In the static block of each thread's storage, which a thread has from its
// start: their first use takes no memory.
[[gnu::tls_model("initial-exec")]] thread_local int first = -1; // the process's first thread
[[gnu::tls_model("initial-exec")]] thread_local long made = 0;  // allocations since arming

bool firstthread() {
  if (first < 0) first = ::gettid() == ::getpid() ? 1 : 0;
  return first == 1;
}

// Whether this allocation, one of operator new's when `bynew`, is to fail.
bool refused(bool bynew = false) {
  if (allowed < 0 || (newonly && !bynew) || !armed.load() || (firstthread() && !firsttoo) ||
      made++ < allowed) {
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

// operator new as the C++ runtime's: memory from `allocate`, the new
// handler called while there is none, std::bad_alloc without one.
template <class Allocate> void *newed(Allocate allocate) {
  for (;;) {
    if (void *p = refused(true) ? nullptr : allocate()) return p;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

// The program's main function, armed first under FAILALLOC_FROM=main.
int armedmain(int argc, char **argv, char **envp) {
  if (frommain) armed.store(true);
  return programmain(argc, argv, envp);
}

} // namespace

extern "C" {

int __libc_start_main(mainfunction main, int argc, char **argv, void (*init)(), void (*fini)(),
                      void (*rtldfini)(), void *stackend) {
  programmain = main;
  return librarystart(armedmain, argc, argv, init, fini, rtldfini, stackend);
}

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

// The runtime's other forms (arrays, nothrow) call these two.
void *operator new(std::size_t n) {
  return newed([n] { return __libc_malloc(n == 0 ? 1 : n); });
}

void *operator new(std::size_t n, std::align_val_t align) {
  return newed(
      [n, align] { return __libc_memalign(static_cast<std::size_t>(align), n == 0 ? 1 : n); });
}
