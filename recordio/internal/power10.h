// Correctly rounded double powers of ten, shared by real input and output.
#pragma once

#include <cstdint>
#include <limits>

namespace recordio {

// The largest k whose 10^k is a finite double.
constexpr int max_power10 = 308;

// 10^k rounded to the nearest double for k from 0 to max_power10.
extern const double power10_table[max_power10 + 1];

// 10^k rounded to the nearest double, for k >= 0; infinity beyond max_power10.
// Inline: it is looked up once per real edited.
inline double power10(std::int64_t k) {
  if (k > max_power10) return std::numeric_limits<double>::infinity();
  return power10_table[k];
}

} // namespace recordio
