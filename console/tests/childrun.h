// Test helper: runs code in a child process whose standard input and output are pipes.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_child {

// Seconds after which a child that has not ended is killed (SIGALRM).
constexpr unsigned child_time_limit = 20;

// Exit status of a body that returns instead of ending the process.
constexpr int returned_status = 99;

struct child {
  pid_t pid = -1;
  int in = -1;  // the child's standard input, written here
  int out = -1; // the child's standard output, read here
  std::string output;
};

inline bool writeall(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t k = ::write(fd, s.data(), s.size());
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    s.remove_prefix(static_cast<std::size_t>(k));
  }
  return true;
}

// Starts `body` in a child; a body that returns ends it with returned_status.
inline child start(const std::function<void()> &body) {
  int inpipe[2];
  int outpipe[2];
  if (::pipe(inpipe) != 0 || ::pipe(outpipe) != 0) std::abort();
  std::fflush(nullptr); // nothing buffered here may come out twice
  child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(inpipe[0], STDIN_FILENO);
    ::dup2(outpipe[1], STDOUT_FILENO);
    ::close(inpipe[0]);
    ::close(inpipe[1]);
    ::close(outpipe[0]);
    ::close(outpipe[1]);
    ::alarm(child_time_limit);
    body();
    std::fflush(nullptr);
    ::_exit(returned_status);
  }
  ::close(inpipe[0]);
  ::close(outpipe[1]);
  c.in = inpipe[1];
  c.out = outpipe[0];
  ::signal(SIGPIPE, SIG_IGN); // a child that has ended may leave its input unread
  return c;
}

inline void send(child &c, std::string_view text) { writeall(c.in, text); }

inline void closeinput(child &c) {
  if (c.in >= 0) ::close(c.in);
  c.in = -1;
}

// Appends the next block of the child's output; false once it is closed.
inline bool readblock(child &c) {
  char block[4096];
  for (;;) {
    ssize_t k = ::read(c.out, block, sizeof block);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    c.output.append(block, static_cast<std::size_t>(k));
    return true;
  }
}

// Reads output until it holds `text` (true) or the child closes its output.
inline bool readuntil(child &c, std::string_view text) {
  while (c.output.find(text) == std::string::npos) {
    if (!readblock(c)) return false;
  }
  return true;
}

// True when the child is still running after `ms` milliseconds.
inline bool stillrunning(const child &c, int ms) {
  ::usleep(static_cast<useconds_t>(ms) * 1000);
  int status = 0;
  return ::waitpid(c.pid, &status, WNOHANG) == 0;
}

// Reads the rest of the output and waits for the end. Returns the exit
// status, or 1000 + the signal number that killed the child.
inline int finish(child &c) {
  closeinput(c);
  while (readblock(c)) {
  }
  ::close(c.out);
  int status = 0;
  while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

struct result {
  int status;
  std::string output;
};

// Runs `body` with `input` on its standard input, which is then closed.
inline result run(const std::function<void()> &body, std::string_view input = {}) {
  child c = start(body);
  send(c, input);
  closeinput(c);
  int status = finish(c);
  return {status, c.output};
}

} // namespace testing_child
