// The weights as CSV, for reading by other programs: every member of every
// neighbourhood with its raw and its normalised weight.
#pragma once

#include <string_view>

namespace driver {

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
