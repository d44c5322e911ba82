// The handler of a fault inside netCDF-C: one line made beforehand, and _exit.
#include "netcdf/faultguard.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <unistd.h>

namespace netcdf {

namespace {

constexpr int faults[] = {SIGSEGV, SIGBUS, SIGABRT};

// What the handler takes, set before the handler is installed.
char line[8192];
std::size_t linelen = 0;
int endstatus = 0;
void (*cleanupcall)() = nullptr;
struct sigaction before[std::size(faults)];
stack_t stackbefore{};

// A fault may come of a stack that has overflowed: the handler runs on this one.
alignas(16) char faultstack[64 * 1024];

extern "C" void onfault(int) {
  if (cleanupcall != nullptr) cleanupcall();
  const char *p = line;
  std::size_t left = linelen;
  while (left > 0) {
    const ssize_t k = ::write(STDERR_FILENO, p, left);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    p += k;
    left -= static_cast<std::size_t>(k);
  }
  ::_exit(endstatus);
}

} // namespace

faultguard::faultguard(std::string_view text, int status, void (*cleanup)()) {
  // A line too long for the buffer is cut, and still ends a line.
  std::size_t n = std::min(text.size(), sizeof line - 1);
  std::copy_n(text.data(), n, line);
  if (n < text.size()) line[n++] = '\n';
  linelen = n;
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
}

faultguard::~faultguard() {
  for (std::size_t k = 0; k < std::size(faults); ++k) ::sigaction(faults[k], &before[k], nullptr);
  ::sigaltstack(&stackbefore, nullptr);
}

} // namespace netcdf
