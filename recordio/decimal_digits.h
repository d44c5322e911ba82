// The decimal digits of a real for output, and their rounding to a field.
#pragma once

namespace recordio {

// Digits generated for a 32-bit real.
constexpr int real_digits = 8;

// |x| = 0.d1 d2 ... d8 × 10^exponent, digits d1.. of a nonzero value
// truncated from its scaled expansion; a zero has count 0 and exponent 0.
struct decimal {
  unsigned char digit[real_digits]; // each 0 to 9
  int count;    // the leading digits that count; the rest show as 0; 0: the value shows as zero
  int exponent; // digits before the point of |x|
};

// The digits of |x| for a finite x; a negative zero is zero.
decimal decimal_digits(float x);

// Rounds to n significant digits on the truncated expansion: half up, ties
// away from zero, and the 8th digit decides when n is 8 or more. A carry
// out of the first digit raises the exponent; n < 0 shows as zero.
void decimal_round(decimal &dec, int n);

} // namespace recordio
