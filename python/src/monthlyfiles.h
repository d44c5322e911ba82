// The coordinate file and the monthly data file read and written through
// the record I/O, as the program reads them and as it writes its output.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pyqueens {

// A file that could not be opened, read or written: the program's
// diagnostic for it ("grid.monthly, line 5, columns 13-19 '  1x.00': grid
// point 2, year 1950: Illegal character in numeric input").
class filefailure : public std::runtime_error {
public:
  filefailure(const std::string &message, int error) : std::runtime_error(message), errnum(error) {}
  int errnum; // the system's error number, 0 for a fault of the records
};

// The grid points of a coordinate file: one list-directed pair of reals
// each, up to the file's end.
struct coordinates {
  std::vector<float> lon; // first value of each pair
  std::vector<float> lat; // second value
};

// The first year record whose year field is not the year it stands for,
// and how many there are.
struct yearnote {
  std::int64_t count = 0;
  std::string first; // the program's words for the first one
};

// The blocks of a monthly data file.
struct monthlyblocks {
  std::vector<std::string> headers; // each grid point's header line as read, without its line end
  std::vector<float> values;        // npts x nmon, grid point by grid point
  yearnote years;
};

coordinates readcoords(std::string_view name);

// Reads npts blocks of a header line and one record per year from
// firstyear to lastyear under the format text fmt: an integer and twelve
// reals. Throws filefailure.
monthlyblocks readmonthly(std::string_view name, std::int64_t npts, std::string_view fmt,
                          std::int32_t firstyear, std::int32_t lastyear);

// Writes one line a grid point: its two coordinates, each in the shortest
// form that reads back to the same single-precision value, right-aligned in
// eight columns or more. Throws filefailure.
void writecoords(std::string_view name, const float *lon, const float *lat, std::int64_t npts);

// Writes each grid point's header line and its nmon / 12 year records under
// fmt, the years counted from firstyear. Throws filefailure.
void writemonthly(std::string_view name, const std::vector<std::string> &headers,
                  const float *values, std::int64_t nmon, std::string_view fmt,
                  std::int32_t firstyear);

// The parse error of a format text, or an empty text when it parses.
std::string formatfault(std::string_view fmt);

} // namespace pyqueens
