// Reading the coordinate file and the monthly data file into the store.
#pragma once

#include "driver/gridstore.h"

namespace driver {

// Reads the coordinate file connected to unit 10, one list-directed pair of
// reals per grid point, up to its end; sets npts and sizes the store for it.
void readcoords(gridstore &g);

// Reads the monthly data file connected to unit 10: for every grid point its
// header line, then one record per year under the format text g.fmt.
void readmonthly(gridstore &g);

} // namespace driver
