// The weights as CSV, for reading by other programs: every member of every
// neighbourhood with its raw and its normalised weight.
#pragma once

#include <charconv>
#include <cstddef>
#include <string_view>

namespace driver {

// A row put together field by field: two indices and two floats of at most
// 15 characters each always fit.
struct csvrow {
  char text[64];
  std::size_t len = 0;
  template <class T> void add(T v) {
    if (len > 0 && len < sizeof text) text[len++] = ',';
    len = static_cast<std::size_t>(std::to_chars(text + len, text + sizeof text, v).ptr - text);
  }
};

// The rows of weightsrows: put(row) is called for each in order; the first
// nonzero code put returns ends the walk and is returned.
template <class Put>
int eachweightsrow(int ig, int nn, const int *nbr, const float *raw, const float *wgt, Put put) {
  for (int k = 0; k < nn; ++k) {
    csvrow row;
    row.add(ig);
    row.add(nbr[k]);
    row.add(raw[k]);
    row.add(wgt[k]);
    if (int code = put(row)) return code;
  }
  return 0;
}

// The unit of the weights file; unit 10 holds the output file meanwhile.
constexpr int weightsunit = 11;

// Opens the file `name` (created, or written over) and writes its header
// line "point,member,raw,normalized". A failure ends the run with the I/O
// error report.
void weightsopen(std::string_view name);

// One row per member of grid point ig's neighbourhood, in list order: the
// centre's grid index, the member's, and the two weights in the shortest
// decimal form that reads back to the same float (NaN as nan or -nan).
void weightsrows(int ig, int nn, const int *nbr, const float *raw, const float *wgt);

// Writes out and closes the file.
void weightsclose();

} // namespace driver
