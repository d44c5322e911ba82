// The window link: the host runs as a child process on one end of a socket
// pair; records and line requests go to it as messages, typed lines come
// back. The host's interrupt key and a quit request reach the program as
// SIGINT, as the terminal's Ctrl-C does, so they end the run through the
// same handler at the same points. A host that goes away is a hang-up.
#include "console/windowlink.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/console.h"
#include "console/hostlink.h"
#include "console/interrupts.h"

namespace console::windowlink {

namespace {

struct linkstate {
  int fd = -1; // the program's end of the socket pair
  pid_t host = -1;
  bool up = false;   // the host's window has come up
  bool lost = false; // the host has gone: nothing more goes either way
  hostlink::reader in;
};
linkstate link;

constexpr int host_fd = 3; // the socket's descriptor in the host

// A wait for the host at the end of the run that passes this has given up.
constexpr int shutdown_wait_ms = 10000;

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

void send(hostlink::kind k, std::string_view payload = {}) {
  if (!link.lost && !hostlink::send(link.fd, k, payload)) hostlost();
}

// Waits for the next message from the host. False at an interrupt or when
// the host has gone.
bool receive(char &k, std::string &payload) {
  for (;;) {
    if (link.in.next(k, payload)) return true;
    if (link.lost || interrupt_signal() != 0) return false;
    if (!wait_readable(link.fd)) continue;
    char block[4096];
    ssize_t n = ::recv(link.fd, block, sizeof block, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      hostlost();
      return false;
    }
    link.in.feed(block, static_cast<std::size_t>(n));
  }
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
    ::execvp(path.c_str(), const_cast<char *const *>(argv));
    ::_exit(127);
  }
  ::close(ends[1]);
  link.fd = ends[0];
  link.host = child;
  char k = 0;
  std::string payload;
  if (receive(k, payload) && k == hostlink::ready) {
    link.up = true;
    return true;
  }
  ::close(link.fd);
  int status = 0;
  ::waitpid(child, &status, 0);
  why = WIFEXITED(status) && WEXITSTATUS(status) == 127
            ? std::string(host_name) + " was not found beside queens or on the PATH"
            : std::string(host_name) + " could not open its window";
  link = linkstate{};
  return false;
}

bool active() { return link.up; }

void show(std::string_view text, bool line_end) {
  send(line_end ? hostlink::show_line : hostlink::show_open, text);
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

void shutdown() {
  if (!link.up) return;
  send(hostlink::shut);
  link.lost = true;
  // The host saves what it must and closes; its end of the socket closes
  // when it exits.
  bool closed = false;
  while (!closed) {
    pollfd p{link.fd, POLLIN, 0};
    int r = ::poll(&p, 1, shutdown_wait_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char block[4096];
    ssize_t n = ::recv(link.fd, block, sizeof block, 0);
    if (n < 0 && errno == EINTR) continue;
    closed = n <= 0;
  }
  ::close(link.fd);
  ::waitpid(link.host, nullptr, closed ? 0 : WNOHANG);
  link.up = false;
}

} // namespace console::windowlink
