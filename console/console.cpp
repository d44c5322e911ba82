// The terminal host: records go to standard output as they end, lines come
// from standard input, a terminal or a pipe alike. A console moved into a
// window goes through the window link instead.
#include "console/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <span>
#include <string>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "console/interrupts.h"
#include "console/linecut.h"
#include "console/perthread.h"
#include "console/windowlink.h"

namespace console {

namespace {

volatile std::sig_atomic_t pending = 0;
std::atomic<unsigned> arrivals{0}; // lock-free, so the handler may count
static_assert(std::atomic<unsigned>::is_always_lock_free);

extern "C" void on_interrupt(int signo) {
  pending = signo;
  arrivals.fetch_add(1, std::memory_order_relaxed);
}

// Standard input, read in blocks; a line is cut from it at each line feed.
struct inputstate {
  char block[65536];
  std::size_t next = 0;
  std::size_t filled = 0;
  bool ended = false; // input is not a terminal and has ended, or reading it failed
};
inputstate in;

// Standard output failed (not a broken pipe, which ends the run as an
// interrupt does): what is still shown goes to standard error, and no line
// is awaited, since nobody can see a prompt.
bool output_lost = false;

constexpr int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Refill codes of the console's input that end a take without a line.
constexpr int stopped = 1;  // an interrupt has come
constexpr int keyended = 2; // the end-of-input key at a terminal
constexpr int cutshort_code = 3; // a line has been cut short at the most it may hold

bool pause_next = false; // the next line awaited is the pause's

// Reads the next block of standard input.
int refill(inputstate &s) {
  for (;;) {
    // The count is taken before the look at the flag: an interrupt between
    // them ends the wait at once.
    const unsigned since = interrupts_seen();
    if (pending != 0) return stopped;
    if (wait_for(STDIN_FILENO, POLLIN, since) != waited::ready) continue;
    ssize_t k = ::read(STDIN_FILENO, s.block, sizeof s.block);
    if (k < 0) {
      if (errno == EINTR) continue;
      s.ended = true;
      return 0;
    }
    // At a terminal the end-of-input key ends this read and drops what was
    // typed before it; a pipe or a file has ended, and its last line
    // without a line end is still a line.
    if (k == 0 && isatty(STDIN_FILENO)) return keyended;
    s.filled = static_cast<std::size_t>(k);
    s.ended = k == 0;
    return 0;
  }
}

// Writes all of `parts` to `fd`, counting the bytes written in `written`.
// Returns 0 or the system's error number.
int write_all(int fd, std::span<iovec> parts, std::size_t &written) {
  while (!parts.empty()) {
    const std::size_t count = std::min<std::size_t>(parts.size(), IOV_MAX);
    ssize_t k = ::writev(fd, parts.data(), static_cast<int>(count));
    if (k < 0) {
      if (errno == EINTR && pending == 0) continue;
      return errno;
    }
    auto done = static_cast<std::size_t>(k);
    written += done;
    while (!parts.empty() && done >= parts.front().iov_len) {
      done -= parts.front().iov_len;
      parts = parts.subspan(1);
    }
    if (!parts.empty()) {
      parts.front().iov_base = static_cast<char *>(parts.front().iov_base) + done;
      parts.front().iov_len -= done;
    }
  }
  return 0;
}

// A run started with one of the standard descriptors closed would give it
// to the first file it opens, and the console would write into that file.
void claim_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

bool progress_shown = false; // a progress line stands on standard error

// Writes a and b to standard error in one write; nothing when it cannot be written.
void write_error(std::string_view a, std::string_view b = {}) {
  iovec parts[2] = {{const_cast<char *>(a.data()), a.size()},
                    {const_cast<char *>(b.data()), b.size()}};
  std::size_t written = 0;
  write_all(STDERR_FILENO, parts, written);
}

// The bytes at the start of `s` that a terminal takes as a control
// character, or 0: a C0 control or DEL, a C1 control (U+0080 to U+009F) as
// UTF-8 encodes it, or a byte 0x80 to 0x9F that no UTF-8 sequence holds,
// which a terminal of 8-bit characters takes as a C1 control.
std::size_t control_at(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b = byte(0);
  if (b < 0x20 || b == 0x7f) return 1;
  if (b < 0x80) return 0;
  if (b == 0xc2 && s.size() > 1 && byte(1) >= 0x80 && byte(1) <= 0x9f) return 2;
  return b >= 0x80 && b <= 0x9f ? 1 : 0;
}

// The bytes of the UTF-8 sequence or the single byte at the start of `s`
// that is no control character.
std::size_t plain_at(std::string_view s) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0xc2 || b > 0xf4) return 1;
  const std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
  if (n > s.size()) return 1;
  for (std::size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return 1;
  }
  return n;
}

// Passes `text` to take(piece, last) with every control character shown as
// \xHH of its bytes, so that a line that names a file or quotes its bytes
// cannot move the cursor or set the terminal's title. The pieces are put
// together on the stack (memory may have run out); the last comes with
// last = true.
template <class Take> void show_controls(std::string_view text, Take take) {
  char shown[8192];
  std::size_t len = 0;
  constexpr std::size_t widest = 8; // two bytes shown as \xHH\xHH
  while (!text.empty()) {
    if (sizeof shown - len < widest) {
      take(std::string_view(shown, len), false);
      len = 0;
    }
    if (const std::size_t n = control_at(text); n != 0) {
      for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        shown[len++] = '\\';
        shown[len++] = 'x';
        shown[len++] = "0123456789abcdef"[b >> 4];
        shown[len++] = "0123456789abcdef"[b & 15];
      }
      text.remove_prefix(n);
    } else {
      const std::size_t k = plain_at(text);
      std::copy_n(text.data(), k, shown + len);
      len += k;
      text.remove_prefix(k);
    }
  }
  take(std::string_view(shown, len), true);
}

// Writes head, then `text` as show_controls gives it, then tail, to
// standard error, in one write when it fits.
void write_shown(std::string_view head, std::string_view text, std::string_view tail) {
  show_controls(text, [&](std::string_view piece, bool last) {
    iovec parts[3] = {{const_cast<char *>(head.data()), head.size()},
                      {const_cast<char *>(piece.data()), piece.size()},
                      {const_cast<char *>(tail.data()), last ? tail.size() : 0}};
    std::size_t written = 0;
    write_all(STDERR_FILENO, parts, written);
    head = {};
  });
}

// Writes `parts` to standard output, the bytes that reached it in `shown`.
int show_parts(std::span<iovec> parts, std::size_t &shown) {
  shown = 0;
  int code = write_all(STDOUT_FILENO, parts, shown);
  if (code == EPIPE) {
    // Nobody reads the console any more: the run ends as an interrupt ends it.
    if (pending == 0) pending = SIGPIPE;
  } else if (code != 0 && code != EINTR) {
    output_lost = true;
  }
  return code;
}

// The carriage return goes back to the line's start, the erase clears to its end.
constexpr std::string_view progress_erase = "\r\x1b[K";

} // namespace

unsigned interrupts_seen() { return arrivals.load(std::memory_order_relaxed); }

// The signals are held off from the look at the count to the wait, which
// lets them in again, so that none slips in between and leaves the wait
// blocked.
waited wait_for(int fd, short events, unsigned since, waitclock::time_point until) {
  sigset_t held, old;
  sigemptyset(&held);
  for (int signo : interrupts) sigaddset(&held, signo);
  sigprocmask(SIG_BLOCK, &held, &old);
  waited outcome = waited::ready;
  for (;;) {
    if (interrupts_seen() != since) {
      outcome = waited::interrupted;
      break;
    }
    timespec left{};
    const timespec *limit = nullptr;
    if (until != waitclock::time_point::max()) {
      const auto rest = until - waitclock::now();
      if (rest <= waitclock::duration::zero()) {
        outcome = waited::timed_out;
        break;
      }
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count();
      left.tv_sec = static_cast<time_t>(ns / 1000000000);
      left.tv_nsec = static_cast<long>(ns % 1000000000);
      limit = &left;
    }
    pollfd p{fd, events, 0};
    const int r = ::ppoll(&p, 1, limit, &old);
    // A failure other than a signal is left to the read or write that follows.
    if (r > 0 || (r < 0 && errno != EINTR)) break;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return outcome;
}

bool open_window(std::string &why) { return windowlink::open(why); }

void pausing() { pause_next = true; }

void start() {
  claim_standard_descriptors();
  in.next = 0;
  in.filled = 0;
  in.ended = false;
  output_lost = false;
  pending = 0;
  arrivals = 0;

  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0; // no SA_RESTART: a wait for input returns to see the request
  for (int signo : interrupts) {
    // A signal ignored when the run began (nohup, a batch system) stays ignored.
    struct sigaction before {};
    if (sigaction(signo, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signo, &sa, nullptr);
  }
  // A broken pipe and a file-size limit are write errors, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int show(std::string_view text, bool line_end, std::size_t *shown) {
  std::size_t written = 0;
  if (shown == nullptr) shown = &written;
  *shown = text.size() + (line_end ? 1 : 0);
  if (windowlink::active()) {
    windowlink::show(text, line_end);
    return 0;
  }
  if (output_lost) {
    write_error(text, line_end ? "\n" : "");
    return 0;
  }
  // One write per record, so that a record never shows half.
  char lf = '\n';
  iovec parts[2] = {{const_cast<char *>(text.data()), text.size()}, {&lf, line_end ? 1u : 0u}};
  return show_parts(parts, *shown);
}

int show(std::span<const std::string_view> pieces, std::size_t *shown) {
  std::size_t written = 0;
  if (shown == nullptr) shown = &written;
  *shown = 0;
  for (std::string_view piece : pieces) *shown += piece.size();
  if (windowlink::active()) {
    for (std::string_view piece : pieces) windowlink::show(piece, false);
    return 0;
  }
  if (output_lost) {
    for (std::string_view piece : pieces) write_error(piece);
    return 0;
  }
  thread_local perthread<std::vector<iovec>> scratch;
  std::vector<iovec> &parts = scratch.get();
  parts.clear();
  for (std::string_view piece : pieces) {
    parts.push_back({const_cast<char *>(piece.data()), piece.size()});
  }
  return show_parts(parts, *shown);
}

bool take_line(std::string &line, std::size_t most, bool *cutshort) {
  const bool pause = pause_next;
  pause_next = false;
  if (cutshort != nullptr) *cutshort = false;
  if (windowlink::active()) return windowlink::take_line(line, pause);
  line.clear();
  if (pending != 0 || output_lost) return false;
  // Once `most` characters are held no more of the line is read.
  auto more = [&](inputstate &s) { return line.size() >= most ? cutshort_code : refill(s); };
  cutresult cut = cutline(in, in.block, more, [&](std::string_view piece) {
    line.append(piece.substr(0, std::max(most, line.size()) - line.size()));
  });
  if (cut.code == 0) return true;
  if (cut.code == cutshort_code) {
    if (cutshort != nullptr) *cutshort = true;
    return true;
  }
  if (cut.code == cut_ended) return cut.any;
  line.clear();
  return false;
}

bool skip_line() {
  if (windowlink::active() || pending != 0 || output_lost) return false;
  cutresult cut = cutline(in, in.block, refill, [](std::string_view) {});
  return cut.code == 0 || (cut.code == cut_ended && cut.any);
}

bool output_failed() { return output_lost; }

void show_error(std::string_view text, linekind) {
  if (progress_shown) progress({});
  write_shown({}, text, "\n");
  // A window shows the line too, as standard error does; without the memory
  // for it the line stays on standard error alone.
  if (windowlink::active()) {
    try {
      windowlink::diagnostic(escaped(text));
    } catch (const std::bad_alloc &) {
    }
  }
}

std::string escaped(std::string_view text) {
  std::string shown;
  show_controls(text, [&](std::string_view piece, bool) { shown += piece; });
  return shown;
}

bool progress_wanted() {
  static const bool wanted = isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) == 0;
  return wanted && !windowlink::active();
}

void progress(std::string_view text) {
  if (!progress_wanted()) return;
  if (text.empty() && !progress_shown) return;
  write_shown(progress_erase, text, {});
  progress_shown = !text.empty();
}

bool input_ended() { return in.ended; }

int interrupt_signal() { return pending; }

int shutdown() {
  progress({});
  return windowlink::shutdown();
}

} // namespace console
