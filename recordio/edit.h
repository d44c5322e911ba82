// Applying a data edit descriptor to one item: fields in, fields out.
#pragma once

#include <cstdint>
#include <string_view>

#include "recordio/format.h"
#include "recordio/item.h"
#include "recordio/record.h"

namespace recordio {

// Input: cuts the descriptor's field from the record at its position,
// converts it and stores it in the item; the position moves past the field
// (or past the comma that ended it). Returns 0, or an error code; on error
// the item keeps its old value.
int editin(record &rec, const fmtitem &desc, const ioitem &item);

// Output: edits the item into a field at the record's position. Returns 0
// or an error code (a field too narrow is not an error: it is asterisks).
int editout(record &rec, const fmtitem &desc, const ioitem &item);

// The conversions behind numeric input, shared with list-directed input.
// `chars` is the field with its leading blanks and tabs still in it.

// Integers in base 2, 8, 10 or 16 (a sign only in base 10), taken modulo 2^32.
int decode_integer(std::string_view chars, int base, bool blankzero, std::int32_t &value);

// Reals: `d` digits of a field without a point are the fraction, and the
// scale factor applies only when there is no exponent.
int decode_real(std::string_view chars, int d, int scale, bool blankzero, float &value);

} // namespace recordio
