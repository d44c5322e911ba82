// What a netCDF data file holds for a run: the variable, its time and
// horizontal axes in any order of dimensions, the spacing of the grid and
// the whole years of its monthly time axis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "netcdf/calendar.h"
#include "netcdf/decoding.h"

namespace netcdf {

class ncfile;

enum class axis { none, time, lat, lon };

struct dimension {
  int id = -1;
  std::string name;
  std::size_t len = 0;
  axis role = axis::none; // none: a dimension of length 1
  int coordvar = -1;      // its coordinate variable, -1 when none
  bool unlimited = false;
  std::size_t chunk = 0; // the variable's chunk length along it; 0: not chunked
};

struct inputgrid {
  std::string file;
  std::string variable;
  int varid = -1;
  int type = 0;
  std::vector<dimension> dims; // in the variable's order
  int tdim = -1;               // index into dims of the time axis, latitude and longitude
  int ydim = -1;
  int xdim = -1;
  std::vector<double> lon; // the axes' values in the file's order
  std::vector<double> lat;
  std::int64_t firstmonth = 0; // month index (12 x year + month - 1) of time step 0
  std::size_t steps = 0;
  std::int64_t firstyear = 0; // the first and last whole years the steps hold
  std::int64_t lastyear = -1;
  float spacing = 0.0f;     // the axes' step D
  float tolerance = 0.0f;   // D / 1000
  bool wholecircle = false; // the longitudes go round the whole circle
  decoding values;

  std::size_t nlon() const { return lon.size(); }
  std::size_t nlat() const { return lat.size(); }
  std::size_t points() const { return lon.size() * lat.size(); }
  // The time step of month 1 of `year`, which the file holds.
  std::size_t stepof(std::int64_t year) const {
    return static_cast<std::size_t>(12 * year - firstmonth);
  }
};

// Describes variable `variable` of the netCDF file `path` (empty: the one
// variable with a time axis and two horizontal axes). Throws a failure that
// says what is wrong: no such variable, none or several candidates (with
// their dimensions), an axis not found, a two-dimensional longitude or
// latitude, a dimension other than the axes longer than 1, an axis not
// evenly spaced, a time axis that is not monthly and consecutive, an
// unknown calendar or time unit, a type that cannot be read; and a classic
// file shorter than its header and variables declare, its header read
// before the library opens the file.
inputgrid describe(const std::string &path, const std::string &variable);
// The same for a file open already, whose length is not checked.
inputgrid describe(const ncfile &f, const std::string &variable);

// The variable's dimensions as "name(dim1, dim2, ...)".
std::string withdims(const ncfile &f, int varid);

} // namespace netcdf
