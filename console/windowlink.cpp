// The window link: the host runs as a child process on one end of a socket
// pair; records and line requests go to it as messages, typed lines come
// back. The host's interrupt key and a quit request reach the program as
// SIGINT, as the terminal's Ctrl-C does, so they end the run through the
// same handler at the same points. A host that goes away is a hang-up.
// Every wait on the host ends at an interrupt or has a limit, and a host
// that has not ended when the program does is ended.
#include "console/windowlink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/console.h"
#include "console/hostlink.h"
#include "console/interrupts.h"

namespace console::windowlink {

namespace {

using namespace std::chrono_literals;

// How long the host may take to bring its window up, to end once the run
// has ended, and to end when it is asked to (SIGTERM) before it is made to
// (SIGKILL).
constexpr auto start_wait = 10s;
constexpr auto end_wait = 2s;
constexpr auto term_wait = 2s;
// How often a wait for the host's end looks where the system gives no
// descriptor for a process.
constexpr auto look_again = 20ms;

// The waits of the run end at any interrupt: the run ends at it.
constexpr unsigned during_run = 0;

struct linkstate {
  int fd = -1;       // the program's end of the socket pair
  pid_t host = -1;   // the host's process
  int ended = -1;    // the host's process descriptor, readable once it has ended; -1: none
  bool up = false;   // the host's window has come up
  bool lost = false; // nothing more goes either way: the host has gone, or a message went in part
  hostlink::reader in;
};
linkstate link;

constexpr int host_fd = 3; // the socket's descriptor in the host

std::string hostpath() {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    path += host_name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return host_name;
}

void hostlost() {
  if (link.lost) return;
  link.lost = true;
  if (link.up) ::raise(SIGHUP);
}

// Where a text of more than `most` bytes may be cut: at most `most` bytes,
// before the first byte of a character.
std::size_t wholecharacters(std::string_view text, std::size_t most) {
  std::size_t cut = most;
  while (cut + 3 > most && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) {
    --cut;
  }
  return cut;
}

// Sends one message, waiting while the host's side of the socket is full;
// an interrupt after the first `since`, or `until`, ends the wait. The
// message may then have gone in part, so nothing more is sent.
void send(hostlink::kind k, std::string_view payload = {}, unsigned since = during_run,
          waitclock::time_point until = waitclock::time_point::max()) {
  if (link.lost) return;
  std::string message;
  hostlink::put(message, k, payload);
  std::string_view rest = message;
  while (!rest.empty()) {
    const ssize_t n = ::send(link.fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (wait_for(link.fd, POLLOUT, since, until) != waited::ready) {
        link.lost = true;
        return;
      }
    } else if (errno != EINTR) {
      hostlost();
      return;
    }
  }
}

// Waits for the next message from the host, until `until`. False at an
// interrupt, when the time is up and when the host has gone.
bool receive(char &k, std::string &payload,
             waitclock::time_point until = waitclock::time_point::max()) {
  for (;;) {
    if (link.in.next(k, payload)) return true;
    if (link.in.broken()) hostlost();
    if (link.lost) return false;
    if (wait_for(link.fd, POLLIN, during_run, until) != waited::ready) return false;
    char block[4096];
    ssize_t n = ::recv(link.fd, block, sizeof block, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      hostlost();
      return false;
    }
    link.in.feed(block, static_cast<std::size_t>(n));
  }
}

// Waits until the host has ended and reaps it, its wait status in `status`;
// false when an interrupt after the first `since`, or `until`, came first.
bool reaped(unsigned since, waitclock::time_point until, int &status) {
  for (;;) {
    const pid_t r = ::waitpid(link.host, &status, WNOHANG);
    if (r == link.host || (r < 0 && errno != EINTR)) return true;
    const auto look = link.ended >= 0 ? until : std::min(until, waitclock::now() + look_again);
    const waited w = wait_for(link.ended, POLLIN, since, look);
    if (w == waited::interrupted) return false;
    if (w == waited::timed_out && waitclock::now() >= until) return false;
  }
}

// Closes the link and ends the host: it may end by itself until
// `until`; then it is asked to (SIGTERM) and, 2 seconds later, made to
// (SIGKILL). An interrupt after the first `since` cuts the first wait
// short, a later one the second. Returns the host's wait status.
int endhost(unsigned since, waitclock::time_point until) {
  ::close(link.fd);
  int status = 0;
  if (!reaped(since, until, status)) {
    ::kill(link.host, SIGTERM);
    if (!reaped(interrupts_seen(), waitclock::now() + term_wait, status)) {
      ::kill(link.host, SIGKILL);
      while (::waitpid(link.host, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (link.ended >= 0) ::close(link.ended);
  link = linkstate{};
  return status;
}

} // namespace

bool open(std::string &why) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // Everything the child needs is made before the fork.
  const std::string path = hostpath();
  const std::string fdarg = std::to_string(host_fd);
  const std::string pidarg = std::to_string(::getpid());
  const char *argv[] = {host_name, "--fd", fdarg.c_str(), "--pid", pidarg.c_str(), nullptr};
  const long descriptors = ::sysconf(_SC_OPEN_MAX);
  pid_t child = ::fork();
  if (child < 0) {
    why = std::strerror(errno);
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (child == 0) {
    // A process group of its own: a Ctrl-C at the terminal the program was
    // started from interrupts the program, which then closes the window.
    ::setpgid(0, 0);
    if (ends[1] == host_fd) {
      ::fcntl(host_fd, F_SETFD, 0);
    } else {
      ::dup2(ends[1], host_fd);
    }
    // The host gets the link and the standard descriptors only, whatever
    // else the program inherited without close-on-exec.
    if (::close_range(host_fd + 1, ~0u, 0) != 0) {
      for (long fd = host_fd + 1; fd < descriptors; ++fd) ::close(static_cast<int>(fd));
    }
    ::execvp(path.c_str(), const_cast<char *const *>(argv));
    ::_exit(127);
  }
  ::close(ends[1]);
  link.fd = ends[0];
  link.host = child;
  link.ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  char k = 0;
  std::string payload;
  if (receive(k, payload, waitclock::now() + start_wait) && k == hostlink::ready) {
    link.up = true;
    return true;
  }
  // A host that closed the link is ending by itself; one that did not come
  // up in time, or that an interrupt overtook, is ended at once.
  const auto until = link.lost ? waitclock::now() + end_wait : waitclock::now();
  const int status = endhost(interrupts_seen(), until);
  why = WIFEXITED(status) && WEXITSTATUS(status) == 127
            ? std::string(host_name) + " was not found beside queens or on the PATH"
            : std::string(host_name) + " could not open its window";
  return false;
}

bool active() { return link.up; }

void show(std::string_view text, bool line_end) {
  // A text longer than one message carries goes in pieces left open.
  while (text.size() > hostlink::largest_payload) {
    const std::size_t cut = wholecharacters(text, hostlink::largest_payload);
    send(hostlink::show_open, text.substr(0, cut));
    text.remove_prefix(cut);
  }
  send(line_end ? hostlink::show_line : hostlink::show_open, text);
}

void diagnostic(std::string_view text) {
  if (text.size() > hostlink::largest_payload) {
    text = text.substr(0, wholecharacters(text, hostlink::largest_payload));
  }
  send(hostlink::diagnostic, text);
}

bool take_line(std::string &line, bool pause) {
  line.clear();
  send(pause ? hostlink::take_pause : hostlink::take);
  char k = 0;
  std::string payload;
  while (receive(k, payload)) {
    if (k == hostlink::line) {
      line = std::move(payload);
      return true;
    }
    if (k == hostlink::ended) return false;
  }
  return false;
}

int shutdown() {
  if (!link.up) return 0;
  // Only an interrupt that comes now cuts the wait short: one that came
  // before is why the run ends.
  const unsigned since = interrupts_seen();
  const auto until = waitclock::now() + end_wait;
  // The host saves what it must and closes.
  send(hostlink::shut, {}, since, until);
  endhost(since, until);
  return interrupts_seen() != since ? interrupt_signal() : 0;
}

} // namespace console::windowlink
