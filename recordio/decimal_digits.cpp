// Real output digits: scaling by a power of ten, exact truncation, rounding.
#include "recordio/decimal_digits.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "recordio/power10.h"

namespace recordio {

namespace {

constexpr std::uint32_t unit_of[real_digits + 1] = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << 52) - 1;

// The unbiased binary exponent of a normal double.
int binary_exponent(double v) { return static_cast<int>(std::bit_cast<std::uint64_t>(v) >> 52) - 1023; }

// |x| × 10^-s in one double operation with a correctly rounded power.
double scale_down(double x, int s) {
  if (s > 0) return x / power10(s);
  if (s < 0) return x * power10(-s);
  return x;
}

} // namespace

decimal decimal_digits(float x) {
  double v = std::fabs(static_cast<double>(x));
  if (v == 0.0) return {0, 0};

  // Every float is a normal double, so q is read from the exponent field.
  // s approximates floor(q log10 2) from below for q > 0 (19728 / 65536 is
  // just under log10 2), so the scaled value lies in [1, 20).
  int q = binary_exponent(v);
  int s = (q * 19728) >> 16; // arithmetic shift: a floor also for q < 0
  double y = scale_down(v, s);
  if (y >= 10.0) {
    y /= 10.0;
    ++s;
  }
  // For q < 0 the estimate can come out one too high and the value below 1.
  // No float does (every pattern has been checked); should one, it is scaled
  // again from |x| by the next lower power, one rounding as for the others.
  if (y < 1.0) {
    --s;
    y = scale_down(v, s);
  }

  // y = m × 2^(e - 52) exactly, 1 <= y < 10 so e is 0 to 3: the 8 truncated
  // digits, floor(y × 10^7), come from one exact integer product of m, never
  // from further rounded products.
  int e = binary_exponent(y);
  std::uint64_t m = (std::bit_cast<std::uint64_t>(y) & fraction_mask) | (fraction_mask + 1);
  unsigned __int128 scaled = static_cast<unsigned __int128>(m) * unit_of[real_digits - 1];
  return {static_cast<std::uint32_t>(scaled >> (52 - e)), s + 1};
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
    std::uint32_t unit = unit_of[real_digits - n];
    d = drop_digits(d + unit / 2, real_digits - n) * unit;
  }
  if (d == unit_of[real_digits]) { // the carry left the first digit
    d = unit_of[real_digits - 1];
    ++dec.exponent;
  }
  dec.digits = d;
}

} // namespace recordio
