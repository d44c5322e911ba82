// The terminal host: records go to standard output as they end, lines come
// from standard input, a terminal or a pipe alike.
#include "console/console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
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
  bool ended = false; // a read returned 0 and input is not a terminal
};
inputstate in;

void write_all(const char *p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::write(STDOUT_FILENO, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return; // a console that cannot be written has nobody to tell
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
}

} // namespace

void start() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0; // no SA_RESTART: a wait for input returns to see the request
  for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &sa, nullptr);
}

void show(std::string_view text, bool line_end) {
  if (!line_end) {
    write_all(text.data(), text.size());
    return;
  }
  // One write per record, so that a record never shows half.
  thread_local std::string line;
  line.assign(text);
  line.push_back('\n');
  write_all(line.data(), line.size());
}

bool take_line(std::string &line) {
  line.clear();
  bool have = false;
  for (;;) {
    if (pending != 0) return false;
    if (in.next == in.filled) {
      if (in.ended) return have;
      ssize_t k = ::read(STDIN_FILENO, in.block, sizeof in.block);
      if (k < 0) {
        if (errno == EINTR) continue;
        k = 0;
      }
      if (k == 0) {
        if (!isatty(STDIN_FILENO)) in.ended = true;
        return have; // a last line without its line end is still a line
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
