// Test fixtures: netCDF files made by ncgen from CDL text, kept in
// netcdf/tests/cdl/ or written in a test.
#pragma once

#include <string>

#include "tests/support/files.h"

namespace nctest {

// Whether ncgen (Debian: netcdf-bin) is there to make the fixtures.
bool havencgen();

#define NCTEST_NEED_NCGEN()                                                                        \
  if (!nctest::havencgen()) GTEST_SKIP() << "ncgen was not found (Debian: netcdf-bin)"

// The netCDF file `name`.nc made in `dir` from the CDL `text`, in ncgen's
// format `kind` ("nc4", "classic", "64-bit offset", "cdf5", "nc7"...).
// Throws std::runtime_error with ncgen's message when it fails.
std::string fromcdl(const testsupport::tempdir &dir, const std::string &name,
                    const std::string &text, const std::string &kind = "nc4");

// The same for the CDL file netcdf/tests/cdl/`name`.cdl.
std::string fixture(const testsupport::tempdir &dir, const std::string &name,
                    const std::string &kind = "nc4");

// ncdump's text of `file` with `args` before it (empty when ncdump is missing).
std::string ncdump(const std::string &file, const std::string &args = "");

// Whether ncdump ends by a signal on `file`: the netCDF-C of this machine
// faults reading it (false when ncdump is missing).
bool ncdumpfaults(const std::string &file);

} // namespace nctest
