// Writing the smoothed series as a netCDF-4 file: the variable in single
// precision, compressed and chunked, with the input's axes and attributes,
// written to a temporary name and renamed over the output's name at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "netcdf/ncfile.h"

namespace netcdf {

struct inputgrid;
struct textgrid;

// Another run holds the lock on the output's name.
struct inuse : failure {
  using failure::failure;
};

struct outputspec {
  std::string path;           // the output's name
  mode_t mode = 0664;         // permission bits of the new file (the process's umask applies)
  int deflate = 1;            // 0 to 9, with the shuffle filter
  std::string history;        // the line put at the front of the history attribute
  std::string rules;          // the smoothing rules, a global attribute
  float fill = 0.0f;          // the smoothed variable's _FillValue
  std::int64_t firstyear = 0; // the years written
  std::int64_t years = 0;
  // The input the output follows: a netCDF variable, or a grid of points
  // from a coordinate file.
  const inputgrid *input = nullptr;
  const textgrid *grid = nullptr;
};

// The name of the global attribute that records the smoothing rules.
constexpr const char *rulesattribute = "queens_smoothing";

// The chunk shape of a variable of `months` steps over rows x cols cells
// (time outer): about 1 MiB each, as many chunks read for one grid point's
// series as for one month's map, and a band of whole chunk rows over all
// months and columns at most 32 MiB. Returns {time, rows, cols}.
std::vector<std::size_t> chunkshape(std::size_t months, std::size_t rows, std::size_t cols);

class output {
public:
  // Takes the lock on the output's name (inuse when another run holds it;
  // the name is made, empty, when it does not stand) and makes the
  // temporary file in the output's folder with the mode. Throws a failure
  // naming the file and what failed.
  explicit output(const outputspec &spec);
  ~output();
  output(const output &) = delete;
  output &operator=(const output &) = delete;

  // Defines the file and writes all but the smoothed values: `rules` is
  // the global attribute of the smoothing rules, `fill` the smoothed
  // variable's _FillValue.
  void define(const std::string &rules, float fill);

  // How many more grid points put takes before it writes to the file.
  std::size_t room() const;

  // The smoothed series of grid point ig, counted from 1 in order: its
  // 12 x years months. Grid points are put in ascending order.
  void put(int ig, const float *series);

  // Writes out and closes the file, renames it over the output's name and
  // lets the lock go.
  void finish();

  // Unless finished: removes the temporary file, and the output's name when
  // this run made it for its lock. Makes no netCDF call, so that it may run
  // as the process ends, whatever state the library is in.
  void discard() noexcept;

  const std::string &temporary() const { return temp; }

private:
  void open();
  void flush();
  void defineinput(const ncfile &in);
  void definetext();
  void definevariable(const std::vector<int> &dims, const std::vector<int> &roles);
  void writeinput(const ncfile &in);
  void writetext();

  outputspec spec;
  std::string rules;
  float fill = 0.0f;
  int lastig = 0; // the grid point put last
  std::string target; // the file renamed over: the output's name, its links followed
  std::string temp;
  int lockfd = -1;
  bool madename = false; // the output's name was made for the lock
  dev_t namedev = 0;
  ino_t nameino = 0;
  bool finished = false;
  ncfile file;
  int varid = -1;
  std::string varname;
  std::size_t months = 0;
  std::size_t nrows = 0;
  std::size_t ncols = 0;
  std::vector<std::string> copied;      // the input's variables copied beside it
  std::vector<std::size_t> cellofpoint; // empty: grid point ig's cell is ig - 1
  bool inorder = true;                  // cells ascend with the grid points
  // The variable's dimensions: their role (0 time, 1 rows, 2 columns, 3 other).
  std::vector<int> roles;
  std::size_t bandrows = 0; // rows of the band held
  std::size_t band0 = 0;    // its first row
  bool banddirty = false;
  std::vector<float> band;            // the band's values in the variable's order
  std::vector<std::ptrdiff_t> stride; // of one index along each dimension in `band`
};

} // namespace netcdf
