// A stand-in for the window host in the window link's tests: notes every
// message it gets in $FAKEHOST_LOG, one a line, and answers each line request
// with the next reply of $FAKEHOST_REPLIES (separated by '|'): "L" and the
// line's text, "E" the end-of-input key, "I" the interrupt key (SIGINT to
// the program), "G" the host going away.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "console/hostlink.h"

namespace hostlink = console::hostlink;

int main(int argc, char **argv) {
  if (argc != 5) return 2;
  const int fd = std::atoi(argv[2]);
  const pid_t program = std::atoi(argv[4]);
  const char *replyenv = std::getenv("FAKEHOST_REPLIES");
  std::string replies = replyenv ? replyenv : "";
  std::FILE *log = std::fopen(std::getenv("FAKEHOST_LOG"), "w");
  if (log == nullptr) return 2;
  hostlink::send(fd, hostlink::ready);
  hostlink::reader in;
  for (;;) {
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
      std::fprintf(log, "%c[%s]\n", k, payload.c_str());
      std::fflush(log);
      if (k == hostlink::shut) return 0;
      if (k != hostlink::take && k != hostlink::take_pause) continue;
      const std::size_t bar = replies.find('|');
      const std::string reply = replies.substr(0, bar);
      replies.erase(0, bar == std::string::npos ? replies.size() : bar + 1);
      if (reply.empty() || reply[0] == 'G') return 0;
      if (reply[0] == 'L') hostlink::send(fd, hostlink::line, reply.substr(1));
      if (reply[0] == 'E') hostlink::send(fd, hostlink::ended);
      if (reply[0] == 'I') ::kill(program, SIGINT);
    }
  }
}
