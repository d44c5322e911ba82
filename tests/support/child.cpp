// Test support: the child-process runner.
#include "tests/support/child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

bool writeall(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t k = ::write(fd, s.data(), s.size());
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A pipe may take only part of the text in one write, so the loop goes on with what is left.
    s.remove_prefix(static_cast<std::size_t>(k));
  }
  return true;
}

void interruptsatdefault() {
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
}

child start(const std::function<void()> &body) {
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
    interruptsatdefault();
    body();
    std::fflush(nullptr);
    ::_exit(returned_status);
  }
  ::close(inpipe[0]);
  ::close(outpipe[1]);
  // The parent has given up the child's ends of both pipes: while it held the writing end of the
  // output, readblock() would wait for ever instead of seeing the end.
  c.in = inpipe[1];
  c.out = outpipe[0];
  ::signal(SIGPIPE, SIG_IGN); // a child that has ended may leave its input unread
  return c;
}

void send(child &c, std::string_view text) { writeall(c.in, text); }

void closeinput(child &c) {
  if (c.in >= 0) ::close(c.in);
  // Marks the end as closed, so that finish() may call this again after run() without closing a
  // descriptor twice.
  c.in = -1;
}

bool readblock(child &c) {
  char block[4096];
  for (;;) {
    ssize_t k = ::read(c.out, block, sizeof block);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    c.output.append(block, static_cast<std::size_t>(k));
    return true;
  }
}

bool readuntil(child &c, std::string_view text) {
  // The whole output is searched after each block, so text split over two blocks is found, and
  // text read earlier counts at once.
  while (c.output.find(text) == std::string::npos) {
    if (!readblock(c)) return false;
  }
  return true;
}

bool stillrunning(const child &c, int ms) {
  ::usleep(static_cast<useconds_t>(ms) * 1000);
  int status = 0;
  return ::waitpid(c.pid, &status, WNOHANG) == 0;
}

int endstatus(int wstatus) {
  // Exit statuses stop at 255, so the two ranges cannot meet: a child ended by the alarm, signal
  // 14, gives 1014.
  if (WIFSIGNALED(wstatus)) return killed_status + WTERMSIG(wstatus);
  return WEXITSTATUS(wstatus);
}

int finish(child &c) {
  closeinput(c);
  // Emptied before waiting: a child blocked on a full pipe would never end.
  while (readblock(c)) {
  }
  ::close(c.out);
  int status = 0;
  while (::waitpid(c.pid, &status, 0) < 0 && errno == EINTR) {
  }
  return endstatus(status);
}

result run(const std::function<void()> &body, std::string_view input) {
  child c = start(body);
  send(c, input);
  closeinput(c);
  int status = finish(c);
  return {status, c.output};
}

bool limitaddressspace(long more) {
  long pages = 0;
  if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages == 0) return false;
  // With 1000 pages of 4096 bytes and `more` at 1048576, the limit is 5144576 bytes.
  const auto most = static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + more);
  const rlimit limit{most, most};
  return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace testsupport
