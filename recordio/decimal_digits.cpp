// Real output digits: scaling by a power of ten, exact truncation, rounding.
#include "recordio/decimal_digits.h"

#include <cmath>
#include <cstdint>

#include "recordio/power10.h"

namespace recordio {

namespace {

// |x| × 10^-s in one double operation with a correctly rounded power.
double scale_down(double x, int s) {
  if (s > 0) return x / power10(s);
  if (s < 0) return x * power10(-s);
  return x;
}

} // namespace

decimal decimal_digits(float x) {
  decimal dec{};
  double v = std::fabs(static_cast<double>(x));
  if (v == 0.0) return dec;

  // s approximates floor(q log10 2) from below for q > 0 (19728 / 65536 is
  // just under log10 2), so the scaled value lies in [1, 20).
  int q = std::ilogb(v);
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
  dec.exponent = s + 1;

  // y = m × 2^-shift exactly, 1 <= y < 10: its digits come from integer
  // arithmetic on m, never from further rounded products.
  int e2 = 0;
  double frac = std::frexp(y, &e2); // y = frac × 2^e2, e2 in 1..4
  auto m = static_cast<std::uint64_t>(std::ldexp(frac, 53));
  int shift = 53 - e2;
  std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
  dec.digit[0] = static_cast<unsigned char>(m >> shift);
  std::uint64_t rest = m & mask;
  for (int j = 1; j < real_digits; ++j) {
    rest *= 10; // below 2^(shift + 4) <= 2^56
    dec.digit[j] = static_cast<unsigned char>(rest >> shift);
    rest &= mask;
  }
  dec.count = real_digits;
  return dec;
}

void decimal_round(decimal &dec, int n) {
  if (dec.count == 0) return;
  if (n < 0) {
    dec.count = 0;
    return;
  }
  int r = n + 1 < real_digits ? n + 1 : real_digits; // the digit that decides, from 1
  if (dec.digit[r - 1] >= 5) {
    if (r == 1) {
      dec.digit[0] = 1;
      dec.count = 1;
      ++dec.exponent;
      return;
    }
    dec.digit[r - 1] = 0;
    int j = r - 2;
    while (j >= 0 && dec.digit[j] == 9) dec.digit[j--] = 0;
    if (j >= 0) {
      ++dec.digit[j];
    } else {
      dec.digit[0] = 1;
      ++dec.exponent;
    }
  }
  int count = n < real_digits ? n : real_digits;
  while (count > 0 && dec.digit[count - 1] == 0) --count;
  dec.count = count;
}

} // namespace recordio
