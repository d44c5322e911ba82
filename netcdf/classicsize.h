// How long a classic-format netCDF file must be for what its header
// declares: the library reads the part of a variable that a cut file lacks
// as zeros, without a word.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace netcdf {

class ncfile;

// The bytes that the classic, 64-bit offset or CDF-5 file f needs for its
// header and every variable's values (record variables for the records
// its unlimited dimension counts), read from its header's offsets; nothing
// when the header cannot be read that far, which is a cut file too.
std::optional<std::uint64_t> classicneeds(const ncfile &f);

} // namespace netcdf
