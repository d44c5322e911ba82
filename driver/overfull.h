// The words that tell of a neighbourhood too large for its list.
#pragma once

#include <cstdint>
#include <string>

#include "smoothing/settings.h"

namespace driver {

// What the report of an overfull neighbourhood says, in two lines.
struct overfullwords {
  std::string where; // the grid point, its position and its count of members
  std::string cause; // why a neighbourhood can hold more than the list
};

// Grid point ig at (x0, y0), whose queen's case neighbourhood on the grid
// that `grid` describes holds nn members, more than the list of maxnbr.
overfullwords overfull(std::int64_t ig, float x0, float y0, std::int64_t nn,
                       const smoothing::settings &grid);

} // namespace driver
