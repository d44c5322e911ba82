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
// header line, then one record per year under the format text g.fmt. The
// year fields that are not the years asked for are counted in `notes`; the
// first of them is told at once.
// The lines are decoded block by block on runthreads threads, one included
// (readmonthly_blocks), with the same values, notes and failures.
void readmonthly(gridstore &g, runnotes &notes);

// What the reading of the monthly data file and its block by block decoding
// share.

// Ends the run with the report of the failure `f`, met reading line k of
// grid point ig's block (0 its header line, else the record of `year`),
// saying what was being read.
[[noreturn]] void monthlyfailed(recordio::iofailure f, int ig, std::int64_t k, std::int32_t year);

// Counts a year field that is not the year asked for; the first is told at
// once with the file's line where it stands.
void yeardiffers(runnotes &notes, std::int32_t read, std::int32_t asked, std::string_view file,
                 std::int64_t line);

} // namespace driver
