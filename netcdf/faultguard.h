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
class faultguard {
public:
  faultguard(std::string_view line, int status, void (*cleanup)() = nullptr);
  ~faultguard();
  faultguard(const faultguard &) = delete;
  faultguard &operator=(const faultguard &) = delete;
};

} // namespace netcdf
