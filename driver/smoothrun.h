// Smoothing every grid point and writing its block of the output file.
#pragma once

#include <cstddef>
#include <functional>

#include "driver/gridstore.h"
#include "driver/runnotes.h"
#include "driver/settings.h"

namespace driver {

// For every grid point in order: its neighbourhood, its weights and mean,
// its two lines of the weight report on the console (the banner before the
// first; none when s.quiet), its rows of the weights file (when s names
// one, open), its findings in `notes`, its stamped header line and its year
// records on `unit`, which is open, and the progress; on the grid s.grid
// describes. A neighbourhood larger than the list ends the run with a
// report of the grid point.
//
// On runthreads threads (one making a block and writing it in turn) the
// neighbourhoods, weights and records of a block of grid points are made
// apart while this thread writes the block before, in order and through
// the unit's buffer: the transcript, the file's bytes, the first failure
// and its report are those of one thread. A record format or a series too
// long for a block of bounded size, or a single grid point, is done one
// statement at a time.
//
// With a sink, the smoothed series go to it in place of the header lines
// and year records, on the thread that writes, in order.
struct seriessink {
  // Takes grid point ig's smoothed series (g.nmon months); 0, or a code
  // that ends the run at that grid point.
  std::function<int(int ig, const float *series)> put;
  // How many more grid points put takes before it next writes to its file.
  std::function<std::size_t()> room;
  // Ends the run for the code that put returned, once the other threads are done.
  std::function<void(int code)> fail;
};
void smoothall(gridstore &g, int unit, const settings &s, runnotes &notes,
               const seriessink *sink = nullptr);

} // namespace driver
