// A stand-in for the window host in the window link's tests. It notes every
// message it gets in $FAKEHOST_LOG, one a line (a payload of more than 80
// bytes as its length), and answers each line request with the next reply of
// $FAKEHOST_REPLIES (separated by '|'): "L" and the line's text, "E" the
// end-of-input key, "I" the interrupt key (SIGINT to the program), "G" the
// host going away, "B" a header that promises 4 GiB.
//
// Hosts that misbehave, for the program's waits on them:
//   FAKEHOST_START=silent   never says its window is up, nor reads
//   FAKEHOST_START=stalled  says so, then never reads again
//   FAKEHOST_TERM_MS=n      sends the program SIGTERM n ms after it started
//   FAKEHOST_DEAF=1         notes a SIGTERM ("TERM") and goes on
//   FAKEHOST_LINGER=1       at the end of the run closes the link but keeps
//                           running; =term sends the program SIGTERM 200 ms later
// It writes its process number to $FAKEHOST_PID and the descriptors it was
// started with to $FAKEHOST_FDS, when they are set. It ends itself after 30 s.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "console/hostlink.h"

namespace hostlink = console::hostlink;

namespace {

using clock = std::chrono::steady_clock;

std::string env(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

// The descriptors open now, in ascending order.
std::string descriptors() {
  std::set<int> open;
  DIR *d = ::opendir("/proc/self/fd");
  if (d == nullptr) return "unknown";
  while (const dirent *e = ::readdir(d)) {
    if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(d)) open.insert(std::atoi(e->d_name));
  }
  ::closedir(d);
  std::string list;
  for (int fd : open) list += (list.empty() ? "" : " ") + std::to_string(fd);
  return list;
}

void note(const char *path, const std::string &text) {
  if (std::FILE *f = std::fopen(path, "w")) {
    std::fprintf(f, "%s\n", text.c_str());
    std::fclose(f);
  }
}

int logfd = -1;

extern "C" void on_term(int) { (void)!::write(logfd, "TERM\n", 5); }

pid_t program = 0;
clock::time_point termat = clock::time_point::max(); // when the program gets SIGTERM

// Waits for `fd` (or only for the time with -1), sending the program its
// SIGTERM when that is due. True when `fd` is readable.
bool await(int fd) {
  for (;;) {
    int ms = -1;
    if (termat != clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(termat - clock::now());
      if (left.count() <= 0) {
        ::kill(program, SIGTERM);
        termat = clock::time_point::max();
        continue;
      }
      ms = static_cast<int>(left.count()) + 1;
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, fd < 0 ? 0 : 1, ms) > 0) return true;
  }
}

[[noreturn]] void idle() {
  for (;;) await(-1);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5) return 2;
  const std::string fds = descriptors();
  ::alarm(30);
  const int fd = std::atoi(argv[2]);
  program = std::atoi(argv[4]);
  // The program's standard output stays the program's alone.
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  if (!env("FAKEHOST_FDS").empty()) note(env("FAKEHOST_FDS").c_str(), fds);
  if (!env("FAKEHOST_PID").empty()) note(env("FAKEHOST_PID").c_str(), std::to_string(::getpid()));
  std::string replies = env("FAKEHOST_REPLIES");
  const std::string start = env("FAKEHOST_START");
  const std::string linger = env("FAKEHOST_LINGER");
  std::FILE *log = std::fopen(env("FAKEHOST_LOG").c_str(), "w");
  if (log == nullptr) return 2;
  std::setvbuf(log, nullptr, _IONBF, 0);
  logfd = ::fileno(log);
  if (!env("FAKEHOST_DEAF").empty()) std::signal(SIGTERM, on_term);
  if (!env("FAKEHOST_TERM_MS").empty()) {
    termat = clock::now() + std::chrono::milliseconds(std::atoi(env("FAKEHOST_TERM_MS").c_str()));
  }
  if (start == "silent") idle();
  hostlink::send(fd, hostlink::ready);
  if (start == "stalled") idle();
  hostlink::reader in;
  for (;;) {
    await(fd);
    char block[4096];
    ssize_t n = ::recv(fd, block, sizeof block, 0);
    if (n <= 0) {
      std::fputs("end of link\n", log);
      return 0;
    }
    in.feed(block, static_cast<std::size_t>(n));
    char k = 0;
    std::string payload;
    while (in.next(k, payload)) {
      if (payload.size() > 80) {
        std::fprintf(log, "%c<%zu bytes>\n", k, payload.size());
      } else {
        std::fprintf(log, "%c[%s]\n", k, payload.c_str());
      }
      if (k == hostlink::shut) {
        if (linger.empty()) return 0;
        ::close(fd);
        if (linger == "term") termat = clock::now() + std::chrono::milliseconds(200);
        idle();
      }
      if (k != hostlink::take && k != hostlink::take_pause) continue;
      const std::size_t bar = replies.find('|');
      const std::string reply = replies.substr(0, bar);
      replies.erase(0, bar == std::string::npos ? replies.size() : bar + 1);
      if (reply.empty() || reply[0] == 'G') return 0;
      if (reply[0] == 'L') hostlink::send(fd, hostlink::line, reply.substr(1));
      if (reply[0] == 'E') hostlink::send(fd, hostlink::ended);
      if (reply[0] == 'I') ::kill(program, SIGINT);
      if (reply[0] == 'B') {
        const char header[] = {hostlink::line, '\xff', '\xff', '\xff', '\xff'};
        (void)!::send(fd, header, sizeof header, MSG_NOSIGNAL);
      }
    }
  }
}
