// How the neighbour search and the weighting read a grid: its spacing and
// how positions match, whether the first coordinate is a cyclic longitude,
// the code that marks a missing monthly value, and how the weights and the
// mean treat the series.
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
  // Positions match when they differ by at most tolerance(*this) in each
  // coordinate, not only when they are equal: for a spacing that a user or
  // a grid's axis gives, which binary fractions need not hold exactly.
  bool tolerant = false;
  // Under weighting by correlation, each pair is correlated on its
  // anomalies: each calendar month's mean over the pair's months taken out.
  bool anomalies = false;
  // With a missing-value code, a month at which fewer members than this
  // have a value (the centre counts) is missing in the smoothed series.
  // 1, the default, keeps every month whose centre has a value.
  int min_members = 1;
};

// T, the most two matching coordinates may differ by: spacing / 1000 in
// single precision when the positions match within a tolerance, else 0.
inline float tolerance(const settings &s) { return s.tolerant ? s.spacing / 1000.0f : 0.0f; }

} // namespace smoothing
