// A block of a latitude and longitude grid, (time, lat, lon) in any
// strides, smoothed as the whole grid's table of grid points would be.
#pragma once

#include <cstddef>
#include <cstdint>

#include "python/src/smoothpoints.h"
#include "smoothing/settings.h"

namespace pyqueens {

// A (time, lat, lon) array of floats, its strides in elements.
struct gridview {
  const float *v;
  std::int64_t nt, ny, nx;
  std::ptrdiff_t st, sy, sx;
};

// The block's rows and columns in the whole grid's order (latitude outer,
// longitude inner), each once: rowpick[i] is the block's row of the grid's
// i-th row here, and rowback[y] the place of the block's row y among them
// (likewise for the columns).
struct gridorder {
  const std::int64_t *rowpick, *colpick;
  std::int64_t nrows, ncols;
  const std::int64_t *rowback, *colback;
};

// block    in   the block, its ghost cells included.
// order    in   how its cells stand in the grid's order.
// first    in   the whole grid's first grid point's series (nt values), or
//               null: the block holds the first grid point as its own first.
//               Its leading -10.0 months set the months every correlation
//               leaves out; it stands at no position.
// lat, lon in   the coordinates of the grid's rows and columns here.
// out      out  nt x ny x nx, C order: every cell's smoothed series.
// stop     in   asked between rows and grid points now and then.
// The grid points are given to smoothpoints in the grid's order, after the
// first grid point, so that each neighbourhood is listed as in the whole
// grid. Returns its overfull neighbourhood, ig counted in that table.
overfull smoothblock(const gridview &block, const gridorder &order, const float *first,
                     const float *lat, const float *lon, int iopt, const smoothing::settings &s,
                     int threads, float *out, const interruptcheck &stop);

} // namespace pyqueens
