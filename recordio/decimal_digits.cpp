// Real output digits: scaling by a power of ten, exact truncation, rounding.
#include "recordio/internal/decimal_digits.h"

#include <cstdint>

namespace recordio {

decimal decimal_digits(float x) {
  if (x == 0.0f) return {0, 0};
  scaledreal sc = decimal_scale(x);
  // The 8 truncated digits: floor(y × 10^7).
  return {static_cast<std::uint32_t>(scaled_floor(sc, decimal_units[real_digits - 1])),
          sc.exponent};
}

void decimal_round(decimal &dec, int n) {
  if (dec.digits == 0) return;
  if (n < 0) {
    dec.digits = 0;
    return;
  }
  std::uint32_t d = dec.digits;
  if (n >= real_digits) {
    // The 8th digit stays as generated when it is 0 to 4.
    std::uint32_t last = d % 10;
    if (last >= 5) d += 10 - last;
  } else {
    // Digit n + 1 is 5 or more exactly when what follows digit n is half
    // its unit or more: adding the half carries into digit n just then.
    const auto unit =
        static_cast<std::uint32_t>(decimal_units[static_cast<std::size_t>(real_digits - n)]);
    d = drop_digits(d + unit / 2, real_digits - n) * unit;
  }
  if (d == decimal_units[real_digits]) { // the carry left the first digit
    d = static_cast<std::uint32_t>(decimal_units[real_digits - 1]);
    ++dec.exponent;
  }
  dec.digits = d;
}

} // namespace recordio
