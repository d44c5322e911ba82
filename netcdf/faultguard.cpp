// The handlers of a fault inside netCDF-C, and of a call that goes round for
// ever: one line made beforehand, and _exit.
#include "netcdf/faultguard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <sys/time.h>
#include <unistd.h>

namespace netcdf {

namespace {

constexpr int faults[] = {SIGSEGV, SIGBUS, SIGABRT};

// What the handlers take, set before they are installed.
struct stackline {
  char text[8192];
  std::size_t len = 0;
};
stackline faultline;
stackline stuckline;
int endstatus = 0;
void (*cleanupcall)() = nullptr;
struct sigaction before[std::size(faults)];
struct sigaction profbefore {};
itimerval timerbefore{};
bool limited = false;
stack_t stackbefore{};

// A fault may come of a stack that has overflowed: the handler runs on this one.
alignas(16) char faultstack[64 * 1024];

// A line too long for the buffer is cut, and still ends a line.
void keep(stackline &to, std::string_view text) {
  std::size_t n = std::min(text.size(), sizeof to.text - 1);
  std::copy_n(text.data(), n, to.text);
  if (n < text.size()) to.text[n++] = '\n';
  to.len = n;
}

[[noreturn]] void endwith(const stackline &line) {
  if (cleanupcall != nullptr) cleanupcall();
  const char *p = line.text;
  std::size_t left = line.len;
  while (left > 0) {
    const ssize_t k = ::write(STDERR_FILENO, p, left);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    p += k;
    left -= static_cast<std::size_t>(k);
  }
  ::_exit(endstatus);
}

extern "C" void onfault(int) { endwith(faultline); }

extern "C" void onstuck(int) { endwith(stuckline); }

} // namespace

faultguard::faultguard(std::string_view text, int status, void (*cleanup)(),
                       const cpulimit &limit) {
  keep(faultline, text);
  keep(stuckline, limit.line);
  endstatus = status;
  cleanupcall = cleanup;
  stack_t stack{};
  stack.ss_sp = faultstack;
  stack.ss_size = sizeof faultstack;
  ::sigaltstack(&stack, &stackbefore);
  struct sigaction action {};
  action.sa_handler = onfault;
  sigemptyset(&action.sa_mask);
  for (int signo : faults) sigaddset(&action.sa_mask, signo);
  action.sa_flags = SA_ONSTACK;
  for (std::size_t k = 0; k < std::size(faults); ++k) ::sigaction(faults[k], &action, &before[k]);
  limited = limit.seconds > 0;
  if (limited) {
    action.sa_handler = onstuck;
    ::sigaction(SIGPROF, &action, &profbefore);
    itimerval timer{};
    timer.it_value.tv_sec = limit.seconds;
    ::setitimer(ITIMER_PROF, &timer, &timerbefore);
  }
}

faultguard::~faultguard() {
  if (limited) {
    ::setitimer(ITIMER_PROF, &timerbefore, nullptr);
    ::sigaction(SIGPROF, &profbefore, nullptr);
  }
  for (std::size_t k = 0; k < std::size(faults); ++k) ::sigaction(faults[k], &before[k], nullptr);
  ::sigaltstack(&stackbefore, nullptr);
}

} // namespace netcdf
