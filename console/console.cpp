// The terminal host: records go to standard output as they end, lines come
// from standard input, a terminal or a pipe alike.
#include "console/console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <span>
#include <sys/uio.h>
#include <unistd.h>

namespace console {

namespace {

volatile std::sig_atomic_t pending = 0;

extern "C" void on_interrupt(int signo) { pending = signo; }

// Standard input, read in blocks; a line is cut from it at each line feed.
struct inputstate {
  char block[65536];
  std::size_t next = 0;
  std::size_t filled = 0;
  bool ended = false; // input is not a terminal and has ended, or reading it failed
};
inputstate in;

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Waits until standard input has something to read (or has ended) or an
// interrupt has come. The signals are held off from the look at the flag to
// the wait, which lets them in again, so that none slips in between and
// leaves the wait blocked. False: look at the flag again.
bool wait_input() {
  sigset_t held, old;
  sigemptyset(&held);
  for (int signo : interrupts) sigaddset(&held, signo);
  sigprocmask(SIG_BLOCK, &held, &old);
  bool ready = false;
  if (pending == 0) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    ready = ::ppoll(&p, 1, nullptr, &old) >= 0 || errno != EINTR;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ready;
}

void write_all(std::span<iovec> parts) {
  while (!parts.empty()) {
    ssize_t k = ::writev(STDOUT_FILENO, parts.data(), static_cast<int>(parts.size()));
    if (k < 0) {
      if (errno == EINTR) continue;
      return; // a console that cannot be written has nobody to tell
    }
    auto done = static_cast<std::size_t>(k);
    while (!parts.empty() && done >= parts.front().iov_len) {
      done -= parts.front().iov_len;
      parts = parts.subspan(1);
    }
    if (!parts.empty()) {
      parts.front().iov_base = static_cast<char *>(parts.front().iov_base) + done;
      parts.front().iov_len -= done;
    }
  }
}

} // namespace

void start() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0; // no SA_RESTART: a wait for input returns to see the request
  for (int signo : interrupts) sigaction(signo, &sa, nullptr);
}

void show(std::string_view text, bool line_end) {
  // One write per record, so that a record never shows half.
  char lf = '\n';
  iovec parts[2] = {{const_cast<char *>(text.data()), text.size()}, {&lf, line_end ? 1u : 0u}};
  write_all(parts);
}

bool take_line(std::string &line) {
  line.clear();
  bool have = false;
  for (;;) {
    if (pending != 0) return false;
    if (in.next == in.filled) {
      if (in.ended) return have;
      if (!wait_input()) continue;
      ssize_t k = ::read(STDIN_FILENO, in.block, sizeof in.block);
      if (k < 0) {
        if (errno == EINTR) continue;
        in.ended = true;
        return have;
      }
      if (k == 0) {
        // At a terminal the end-of-input key ends this read and drops what
        // was typed before it; a pipe or a file has ended, and its last
        // line without a line end is still a line.
        if (isatty(STDIN_FILENO)) {
          line.clear();
          return false;
        }
        in.ended = true;
        return have;
      }
      in.next = 0;
      in.filled = static_cast<std::size_t>(k);
    }
    const char *start = in.block + in.next;
    std::size_t avail = in.filled - in.next;
    const void *lf = std::memchr(start, '\n', avail);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - start) : avail;
    line.append(start, take);
    have = true;
    in.next += take;
    if (lf) {
      ++in.next;
      return true;
    }
  }
}

bool input_ended() { return in.ended; }

int interrupt_signal() { return pending; }

void shutdown() {}

} // namespace console
