// Reading the coordinate file and the monthly data file into the store.
#pragma once

#include "driver/gridstore.h"
#include "driver/runnotes.h"

namespace driver {

// Reads the coordinate file connected to unit 10, one list-directed pair of
// reals per grid point, up to its end; sets npts and sizes the store for it.
void readcoords(gridstore &g);

// Reads the monthly data file connected to unit 10: for every grid point its
// header line, then one record per year under the format text g.fmt. The
// year fields that are not the years asked for are counted in `notes`; the
// first of them is told at once.
void readmonthly(gridstore &g, runnotes &notes);

} // namespace driver
