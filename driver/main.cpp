// The entry point of queens.
#include <cstdio>
#include <cstring>

#include "driver/gridstore.h"
#include "driver/queensmain.h"
#include "recordio/statements.h"

namespace {

constexpr const char *usage =
    "Usage: queens [--help | --version]\n"
    "\n"
    "Smooths gridded monthly data with a 3 x 3 queen's case kernel on a 0.5 grid.\n"
    "With no arguments queens asks, in this order, for:\n"
    "  the coordinate file          one grid point per line: two coordinates\n"
    "  the monthly data file        per grid point a header line, then one\n"
    "                               record per year: the year and 12 values\n"
    "  the first and the last year\n"
    "  the record format            in Fortran notation, e.g. (i5,12f7.2)\n"
    "  the output file              written in the same record format\n"
    "  the weighting option         0 equal, 1 by correlation r with the centre,\n"
    "                               2 by r*r\n"
    "then reports the weights of every grid point, writes the smoothed series\n"
    "and waits for Return at \"*** stop Lorvantessim ***\".\n"
    "\n"
    "The answers may be piped from a file, one per line, with a last empty line\n"
    "for the final Return:\n"
    "  queens < answers.txt\n"
    "\n"
    "Exit status: 0 after the stop; 2 for a bad argument; 255 after an I/O\n"
    "error report; 128 + the signal number after an interrupt (130 for Ctrl-C).\n"
    "Environment: TABSIZE (tab stops of input lines, default 8),\n"
    "UMASK (octal permission bits of a new output file, default 0664).\n";

} // namespace

int main(int argc, char **argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("queens %s\n", QUEENS_VERSION);
      return 0;
    }
    std::fprintf(stderr, "queens: unknown argument '%s' (try queens --help)\n", argv[1]);
    return 2;
  }
  recordio::iostart(argc, argv);
  static driver::gridstore g{};
  driver::queensmain(g);
}
