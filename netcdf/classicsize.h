// How long a classic-format netCDF file must be for what its header
// declares: the library reads the part of a variable that a cut file lacks
// as zeros, without a word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace netcdf {

class ncfile;

// Where the header of a classic, 64-bit offset or CDF-5 file ends, and where
// its variables' values begin, in the order of their ids.
struct classicheader {
  std::uint64_t end = 0;
  std::vector<std::uint64_t> begins;
};

// The header of the classic file at `path`, read from its bytes without the
// library; nothing when it runs past the file's end, as in a cut file or one
// whose counts are damaged (the library may crash on such a header).
std::optional<classicheader> classicheaderof(const std::string &path);

// The bytes that the classic file f, of header h, needs for its header and
// every variable's values (record variables for the records its unlimited
// dimension counts); nothing when the library counts other variables than
// the header.
std::optional<std::uint64_t> classicneeds(const ncfile &f, const classicheader &h);

} // namespace netcdf
