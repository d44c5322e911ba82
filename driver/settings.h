// The settings of a run, taken from the command line before it starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "smoothing/settings.h"

namespace driver {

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
};

// The name an option gives, or the empty name when it is not given.
inline std::string_view givenname(const std::optional<std::string> &given) {
  return given ? std::string_view(*given) : std::string_view();
}

// Every question answered: nothing is read from the console, and the run
// ends without the pause.
inline bool batch(const settings &s) {
  return s.coords && s.data && s.firstyear && s.lastyear && s.format && s.output && s.weighting;
}

} // namespace driver
