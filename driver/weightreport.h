// The weight report on the console: the banner and two lines per grid point.
#pragma once

namespace driver {

// The option line (options 0, 1 and 2 only) and the column heading, written
// once before the first grid point's weights.
void weightbanner(int iopt);

// The raw and the normalised weights of grid point ig's nn members, one line
// each; nn is at most 9, the fields of a line.
void weightlines(int ig, int nn, const float *raw, const float *wgt);

} // namespace driver
