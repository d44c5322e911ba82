// The weight report on the console: the banner and two lines per grid point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "recordio/item.h"

namespace driver {

// The formats of the report's lines, by the index the walks below hand on.
inline constexpr std::string_view reportformats[] = {
    "(/1x,'Weighting option: ',i1,'  equal weighting - arithmetic mean')",
    "(/1x,'Weighting option: ',i1,'  by simple correlation with center')",
    "(/1x,'Weighting option: ',i1,'  by correlation squared with center')",
    "(1x,' Grid  Npts  Weights (raw and normalized to sum to one)')",
    "(/1x,2i5,9f8.3)",
    "(1x,2i5,9f8.3)",
};
constexpr int headingformat = 3;
constexpr int rawformat = 4;
constexpr int normformat = 5;

// The weight lines' nine f8.3 fields.
constexpr int weightfields = 9;

// The walks call put(format index, items) for each line in order; the first
// nonzero code put returns ends the walk and is returned.

// The banner: the option line (options 0, 1 and 2 only) and the column
// heading, before the first grid point's weights.
template <class Put> int eachbannerline(const int &iopt, Put put) {
  if (iopt >= 0 && iopt <= 2) {
    const recordio::ioitem option[] = {recordio::item(iopt)};
    if (int code = put(iopt, std::span<const recordio::ioitem>(option))) return code;
  }
  return put(headingformat, std::span<const recordio::ioitem>());
}

// The raw and the normalised weights of grid point ig's nn members, one line
// each; only the first weightfields members fit a line.
template <class Put>
int eachweightline(const int &ig, const int &nn, const float *raw, const float *wgt, Put put) {
  const int nw = std::clamp(nn, 0, weightfields);
  recordio::ioitem items[2 + weightfields];
  items[0] = recordio::item(ig);
  items[1] = recordio::item(nn);
  const auto n = static_cast<std::size_t>(2 + nw);
  for (int k = 0; k < nw; ++k) items[2 + k] = recordio::item(raw[k]);
  if (int code = put(rawformat, std::span<const recordio::ioitem>(items, n))) return code;
  for (int k = 0; k < nw; ++k) items[2 + k] = recordio::item(wgt[k]);
  return put(normformat, std::span<const recordio::ioitem>(items, n));
}

// The banner and the weight lines written to the console by statements.
void weightbanner(int iopt);
void weightlines(int ig, int nn, const float *raw, const float *wgt);

} // namespace driver
