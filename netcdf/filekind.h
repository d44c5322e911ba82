// Telling a netCDF file by its first bytes, whatever its name.
#pragma once

#include <string>

namespace netcdf {

enum class filekind {
  other,    // not a netCDF file (or not a regular file, or unreadable)
  classic,  // "CDF" 1
  offset64, // "CDF" 2: 64-bit offsets
  cdf5,     // "CDF" 5: 64-bit data
  hdf5,     // netCDF-4: an HDF5 file, its signature at 0, 512, 1024, ... bytes
};

// The kind of the regular file `path` from its first bytes. A file that is
// not regular (a FIFO, a device) is not read at all and is `other`: a
// netCDF file cannot be read from a pipe, and the bytes looked at would be
// lost to the run that reads it.
filekind kindof(const std::string &path);

inline bool isnetcdf(filekind k) { return k != filekind::other; }

// Whether the regular file `path` is a netCDF file of any kind.
inline bool isnetcdffile(const std::string &path) { return isnetcdf(kindof(path)); }

} // namespace netcdf
