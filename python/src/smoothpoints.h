// Every grid point of a grid smoothed in memory, as the program smooths them.
#pragma once

#include "python/src/interrupts.h"
#include "smoothing/settings.h"

namespace pyqueens {

// The list room of a neighbourhood, the centre included.
constexpr int maxnbr = 9;

// What smoothpoints fills besides the series: each grid point's members and
// weights, maxnbr entries a grid point (null: not wanted).
struct pointweights {
  int *members;      // 0-based grid indices in list order, then -1
  float *raw;        // the weights before normalising, then NaN
  float *normalized; // the weights normalised to sum to one, then NaN
};

// A neighbourhood larger than the list: the first grid point, in grid
// order, that has one.
struct overfull {
  int ig = 0; // its grid index from 1; 0 when there is none
  int nn = 0; // its members, the centre included
};

// values   in   npts x nmon, grid point by grid point (the column-by-column
//               table of the monthly values, each column nmon long); nmon a
//               multiple of 12.
// lon, lat in   npts each: the first and second coordinate of each point.
// iopt     in   weighting option 0, 1 or 2.
// s        in   the grid's spacing, wrap and missing-value rules.
// threads  in   the threads the grid points are shared among, 1 or more.
// avg      out  npts x nmon: each grid point's smoothed series.
// w        out  each grid point's members and weights, where asked for.
// stop     in   asked between grid points now and then (interruptpoll).
// Returns the first overfull neighbourhood; then avg and w are incomplete.
// Throws std::bad_alloc when memory runs out, also on one of the threads,
// and interrupted when `stop` said so.
// Each grid point's search, weights and mean are those of the program's run,
// bit for bit, whatever the number of threads.
overfull smoothpoints(const float *values, int npts, int nmon, const float *lon, const float *lat,
                      int iopt, const smoothing::settings &s, int threads, float *avg,
                      const pointweights &w, const interruptcheck &stop);

} // namespace pyqueens
