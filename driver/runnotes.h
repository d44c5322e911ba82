// What a run tells on standard error beside the console: its progress, and
// a summary at its end of what looks wrong in its results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace driver {

// Grid points that share a finding: how many, and the first few.
struct pointlist {
  static constexpr int kept = 5;
  std::int64_t count = 0;
  int first[kept] = {};
  void add(int ig) {
    if (count < kept) first[count] = ig;
    ++count;
  }
};

struct runnotes {
  pointlist alone;              // grid points without a neighbour
  pointlist nanweights;         // a normalised weight is NaN
  pointlist nanvalues;          // a smoothed value is NaN
  pointlist negative;           // a raw weight is below zero
  // The lines of the monthly data file by each misread kind (driver/misreads.h).
  std::int64_t misreads[4] = {};
  std::int64_t offheaders = 0; // header lines without their grid point's coordinates
  std::int64_t extremes = 0;   // monthly values at or below -99 or at or above 9999
  int nskip = 0;               // leading months every correlation leaves out
};

// Notes grid point ig, whose neighbourhood has nn members, when it has no
// neighbour at all.
inline void noteneighbours(runnotes &n, int ig, int nn) {
  if (nn == 1) n.alone.add(ig);
}

// Notes grid point ig's nn raw and normalised weights.
void noteweights(runnotes &n, int ig, int nn, const float *raw, const float *wgt);

// Notes grid point ig's smoothed series: the `months` values written out.
void notevalues(runnotes &n, int ig, const float *avg, std::ptrdiff_t months);

// Writes a line for every finding of `n` among npts grid points, and one
// for a weighting option other than 0, 1 and 2; nothing for a clean run.
// The neighbours were sought `spacing` away.
void summarize(const runnotes &n, int npts, int iopt, float spacing);

// The progress line of one stage over the grid points, drawn again when its
// percentage changes; only where a progress line is wanted at all.
struct progressline {
  std::string_view stage; // "reading", "smoothing"
  int total = 0;
  bool wanted = false;
  int shown = -1;
};

progressline startprogress(std::string_view stage, int total);

// Grid point `done` of the stage is finished.
void drawprogress(progressline &p, int done);
inline void stepprogress(progressline &p, int done) {
  if (p.wanted) drawprogress(p, done);
}

// Takes the progress line away.
void endprogress(const progressline &p);

} // namespace driver
