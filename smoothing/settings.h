// How the neighbour search and the weighting read a grid: its spacing,
// whether the first coordinate is a cyclic longitude, and the code that
// marks a missing monthly value.
#pragma once

#include <optional>

namespace smoothing {

// The defaults are the grid of spacing 0.5 with no wrap and no missing
// values, for which every result is that of the plain routines.
struct settings {
  // Offset of the neighbouring rows and columns; positive and finite.
  float spacing = 0.5f;
  // The first coordinate is a longitude in degrees, cyclic over 360.
  bool wrap = false;
  // A monthly value equal to it (exact single-precision equality) is
  // missing; finite.
  std::optional<float> missing;
};

} // namespace smoothing
