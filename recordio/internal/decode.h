// The conversions of numeric input fields, shared by formatted and list-directed input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recordio/internal/decode_word.h"

namespace recordio {

// `chars` is the field with its leading blanks and tabs still in it.

// Integers in base 2, 8, 10 or 16 (a sign only in base 10), taken modulo 2^32.
int decode_integer(std::string_view chars, int base, bool blankzero, std::int32_t &value);

// Reals: `d` digits of a field without a point are the fraction, and the
// scale factor applies only when there is no exponent.
int decode_real(std::string_view chars, int d, int scale, bool blankzero, float &value);

// decode_real by the full rule alone, without the shortcut that decode_real
// takes for the usual field; it must give the same bits, and tests compare.
int decode_real_full(std::string_view chars, int d, int scale, bool blankzero, float &value);

} // namespace recordio
