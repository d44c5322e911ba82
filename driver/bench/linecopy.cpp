// The floor of a whole run: the monthly data file copied line by line from
// standard input to standard output, every line read and written once.
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

int main() {
  static char in[1 << 16], out[1 << 16];
  std::setvbuf(stdin, in, _IOFBF, sizeof in);
  std::setvbuf(stdout, out, _IOFBF, sizeof out);
  char *line = nullptr;
  std::size_t cap = 0;
  for (ssize_t n; (n = ::getline(&line, &cap, stdin)) > 0;) {
    std::fwrite(line, 1, static_cast<std::size_t>(n), stdout);
  }
  std::free(line);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
