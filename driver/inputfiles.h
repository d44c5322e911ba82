// Reading the coordinate file and the monthly data file into the store.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/gridstore.h"
#include "driver/runnotes.h"
#include "recordio/failure.h"

namespace driver {

// The unit that the coordinate file, the monthly data file and the output
// file are connected to in turn.
constexpr int fileunit = 10;

// Reads the coordinate file connected to fileunit, one list-directed pair of
// reals per grid point, up to its end; sets npts and sizes the store for it.
// The pairs are decoded block by block on runthreads threads, one included
// (readcoords_blocks), with the same values and failures.
void readcoords(gridstore &g);

// Reads the monthly data file connected to fileunit: for every grid point its
// header line, then one record per year under the format text g.fmt. What
// the lines show that was probably not meant (driver/misreads.h) is counted
// in `notes`, the first of each kind told at once; then what the store
// shows, a value that looks like a missing-value code only when the run has
// no such code (`missingcode`).
// The lines are decoded block by block on runthreads threads, one included
// (readmonthly_blocks), with the same values, notes and failures.
void readmonthly(gridstore &g, runnotes &notes, bool missingcode);

// What the reading of the monthly data file and its block by block decoding
// share.

// Ends the run with the report of the failure `f`, met reading line k of
// grid point ig's block (0 its header line, else the record of `year`),
// saying what was being read.
[[noreturn]] void monthlyfailed(recordio::iofailure f, int ig, std::int64_t k, std::int32_t year);

} // namespace driver
