// The fault guard: a real fault of memory, a stack that overflows or the C
// library's abort ends the process with the line and the status given,
// after the cleanup, which takes an output begun away; the dispositions and
// the signal stack come back.
#include "netcdf/faultguard.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "netcdf/inputgrid.h"
#include "netcdf/output.h"
#include "netcdf/tests/fixtures.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

// The file that the cleanup removes, named before the fault.
char marked[4096];

void removemarked() { ::unlink(marked); }

void writeinapagewithoutaccess() {
  void *page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile char *>(page) = 1;
}

// A page of a file mapped past the file's end.
void readpasttheendofafile() {
  std::FILE *f = std::tmpfile();
  void *page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(f), 0);
  (void)*static_cast<volatile char *>(page);
}

// Deeper than any stack's limit (a TiB of frames); the frames are not
// folded into a loop.
int overflow(int depth) {
  if (depth == 1 << 30) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return overflow(depth + 1) + frame[0];
}

void overflowthestack() { (void)overflow(0); }

TEST(FaultGuard, EndsTheProcessWithTheLineAfterTheCleanup) {
  const struct faultcase {
    const char *name;
    void (*fault)();
    int status;
  } cases[] = {
      {"a write to a page without access (SIGSEGV)", writeinapagewithoutaccess, 255},
      {"a read past the end of a mapped file (SIGBUS)", readpasttheendofafile, 2},
      {"a stack that overflows", overflowthestack, 255},
      {"the C library's abort", [] { std::abort(); }, 255},
  };
  const std::string line = "queens: damaged.nc: netCDF-C failed while reading it\n";
  for (const faultcase &c : cases) {
    testsupport::tempdir dir("queens-faultguard");
    const std::string file = dir.file("made");
    testsupport::writefile(file, "");
    file.copy(marked, sizeof marked - 1);
    marked[file.size()] = '\0';
    const testsupport::result r = testsupport::run([&] {
      ::dup2(STDOUT_FILENO, STDERR_FILENO);
      const netcdf::faultguard guard(line, c.status, removemarked);
      c.fault();
    });
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.output, line) << c.name;
    EXPECT_NE(::access(file.c_str(), F_OK), 0) << c.name << ": the cleanup did not run";
  }
}

// A fault while an output is defined from its input (which the run's guard
// covers) leaves neither the output's name, made for its lock, nor its
// temporary file: the output's discard is safe in the handler.
TEST(FaultGuard, TakesAwayAnOutputBegun) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir("queens-faultguard");
  const netcdf::inputgrid g = netcdf::describe(nctest::fixture(dir, "float_grid"), "");
  static netcdf::output *begun = nullptr;
  const testsupport::result r = testsupport::run([&] {
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    netcdf::outputspec spec;
    spec.path = dir.file("out.nc");
    spec.firstyear = 2000;
    spec.years = 2;
    spec.input = &g;
    begun = new netcdf::output(spec);
    if (::access(begun->temporary().c_str(), F_OK) != 0) ::_exit(70);
    const netcdf::faultguard guard("queens: float_grid.nc: netCDF-C failed\n", 255,
                                   [] { begun->discard(); });
    ::raise(SIGSEGV);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.output, "queens: float_grid.nc: netCDF-C failed\n");
  EXPECT_EQ(testsupport::entries(dir.path),
            (std::vector<std::string>{"float_grid.cdl", "float_grid.nc"}));
}

// A handler of the caller's own, and no signal stack, before the guard:
// both are there again after it, and the handler takes the next fault.
TEST(FaultGuard, RestoresWhatWasThereBefore) {
  const testsupport::result r = testsupport::run([] {
    struct sigaction own {};
    own.sa_handler = [](int signo) { ::_exit(signo); };
    sigemptyset(&own.sa_mask);
    for (int signo : {SIGSEGV, SIGBUS, SIGABRT}) ::sigaction(signo, &own, nullptr);
    stack_t none{};
    none.ss_flags = SS_DISABLE;
    ::sigaltstack(&none, nullptr);
    {
      const netcdf::faultguard guard("queens: not this\n", 99);
      stack_t during{};
      ::sigaltstack(nullptr, &during);
      if ((during.ss_flags & SS_DISABLE) != 0) ::_exit(70);
    }
    for (int signo : {SIGSEGV, SIGBUS, SIGABRT}) {
      struct sigaction after {};
      ::sigaction(signo, nullptr, &after);
      if (after.sa_handler != own.sa_handler) ::_exit(71);
    }
    stack_t after{};
    ::sigaltstack(nullptr, &after);
    if ((after.ss_flags & SS_DISABLE) == 0) ::_exit(72);
    ::raise(SIGBUS);
  });
  EXPECT_EQ(r.status, SIGBUS);
  EXPECT_EQ(r.output, "");
}

// A call that goes round for ever under a guard with a limit of processor
// time ends at the limit with the limit's line, after the cleanup; a guard
// whose call returns in time leaves no timer and SIGPROF as they were.
TEST(FaultGuard, EndsACallThatGoesRoundAtItsLimit) {
  testsupport::tempdir dir("queens-faultguard");
  const std::string file = dir.file("made");
  testsupport::writefile(file, "");
  file.copy(marked, sizeof marked - 1);
  marked[file.size()] = '\0';
  const std::string stuck = "queens: damaged.nc: netCDF-C did not finish\n";
  const testsupport::result r = testsupport::run([&] {
    ::dup2(STDOUT_FILENO, STDERR_FILENO);
    const netcdf::faultguard guard("queens: not this\n", 2, removemarked, {1, stuck});
    volatile unsigned n = 0;
    for (;;) n = n + 1;
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output, stuck);
  EXPECT_NE(::access(file.c_str(), F_OK), 0) << "the cleanup did not run";

  const testsupport::result returned = testsupport::run([] {
    { const netcdf::faultguard guard("queens: not this\n", 99, nullptr, {1, "not this\n"}); }
    itimerval left{};
    ::getitimer(ITIMER_PROF, &left);
    if (left.it_value.tv_sec != 0 || left.it_value.tv_usec != 0) ::_exit(70);
    struct sigaction after {};
    ::sigaction(SIGPROF, nullptr, &after);
    if (after.sa_handler != SIG_DFL) ::_exit(71);
    ::_exit(0);
  });
  EXPECT_EQ(returned.status, 0);
  EXPECT_EQ(returned.output, "");
}

} // namespace
