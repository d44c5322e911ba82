// Correctly rounded double powers of ten, shared by real input and output.
#pragma once

#include <cstdint>

namespace recordio {

// The largest k whose 10^k is a finite double.
constexpr int max_power10 = 308;

// 10^k rounded to the nearest double, for k >= 0; infinity beyond max_power10.
double power10(std::int64_t k);

} // namespace recordio
