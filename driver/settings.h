// The settings of a run, taken from the command line before it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "smoothing/settings.h"

namespace driver {

// What a run reads from a netCDF data file and how it writes a netCDF output.
struct netcdfsettings {
  enum format : unsigned char { byname, text, netcdf };
  std::string variable;  // the data file's variable; empty: the one with a time and two horizontal axes
  format output = byname; // byname: netCDF when the output's name ends in .nc or .nc4
  int deflate = 1;        // 0 to 9, with the shuffle filter
  bool nowrap = false;    // no wrap even when the longitudes go round the whole circle
  bool data = false;      // the monthly data file is a netCDF file, told by its first bytes
  // Options that a netCDF data file takes differently, as the command line gave them.
  bool spacing = false;
  bool wrap = false;
  bool deflategiven = false;
  std::string commandline; // the arguments, for the output's history
};

// An answer given here is not asked for: its prompt is not written and
// nothing is read for it. Every value has been checked when a run starts.
struct settings {
  std::optional<std::string> coords; // the coordinate file, at most namelen characters
  std::optional<std::string> data;   // the monthly data file, at most namelen characters
  std::optional<std::int32_t> firstyear;
  std::optional<std::int32_t> lastyear;
  std::optional<std::string> format;     // the record format, at most fmtlen characters
  std::optional<std::string> output;     // the output file, at most namelen characters
  std::optional<std::int32_t> weighting; // 0, 1 or 2
  bool quiet = false;      // a batch run leaves out the count line and the weight report
  std::string weightsfile; // the weights as CSV go here; empty: nowhere
  smoothing::settings grid; // spacing, longitude wrap and missing-value code of the smoothing
  bool window = false;      // the dialogue is held in the window console
  bool strict = false;      // a run that writes a warning ends with exit status 3
  netcdfsettings nc;
};

// The name an option gives, or the empty name when it is not given.
inline std::string_view givenname(const std::optional<std::string> &given) {
  return given ? std::string_view(*given) : std::string_view();
}

// Every question answered: nothing is read from the console, and the run
// ends without the pause.
inline bool batch(const settings &s) {
  // A netCDF data file holds the coordinates and the years.
  if (s.nc.data) return s.data && s.output && s.weighting;
  return s.coords && s.data && s.firstyear && s.lastyear && s.format && s.output && s.weighting;
}

// Whether the output `name` is written as netCDF: as --output-format says,
// else when its name ends in .nc or .nc4.
inline bool netcdfoutput(const settings &s, std::string_view name) {
  if (s.nc.output != netcdfsettings::byname) return s.nc.output == netcdfsettings::netcdf;
  return name.ends_with(".nc") || name.ends_with(".nc4");
}

} // namespace driver
