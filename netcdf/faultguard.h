// netCDF-C and HDF5 may fault on a damaged file, and cannot be mended:
// while such a file is read, a fault ends the run with a line that says
// so, in place of a crash.
#pragma once

#include <string_view>

namespace netcdf {

// From its making to its end, a fault of memory (SIGSEGV, SIGBUS), or the
// SIGABRT with which the C library ends a process whose heap is damaged,
// runs on a signal stack of its own: it calls `cleanup` (when given; it may
// make async-signal-safe calls only), writes `line` (made beforehand, its
// line end included) to standard error and ends the process with `status`.
// Its end restores the dispositions and the signal stack that were there
// before. One at a time, on the thread that makes the netCDF calls, around
// those calls only.
//
// A damaged file can also make the library go round for ever. With a limit
// of processor time, the process's processor time past `seconds` from the
// guard's making (SIGPROF) ends it so too, with the limit's `line`.
struct cpulimit {
  int seconds = 0; // 0: none
  std::string_view line;
};

class faultguard {
public:
  faultguard(std::string_view line, int status, void (*cleanup)() = nullptr,
             const cpulimit &limit = {});
  ~faultguard();
  faultguard(const faultguard &) = delete;
  faultguard &operator=(const faultguard &) = delete;
};

} // namespace netcdf
