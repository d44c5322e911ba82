// Applying a data edit descriptor to one item: fields in, fields out.
#pragma once

#include "recordio/format_parse.h"
#include "recordio/internal/record_edit.h"
#include "recordio/item.h"

namespace recordio {

// Input: cuts the descriptor's field from the record at its position,
// converts it and stores it in the item; the position moves past the field
// (or past the comma that ended it). Returns 0, or an error code; on error
// the item keeps its old value.
int editin(record &rec, const fmtitem &desc, const ioitem &item);

// Input: the columns of the field that editin cuts for `item` under `desc`
// when the record is long enough and holds no comma in it; 0 for a
// descriptor that reads no field (Q, positioning, control).
std::int64_t input_width(const fmtitem &desc, const ioitem &item);

// Output: edits the item into a field at the record's position. Returns 0
// or an error code (a field too narrow is not an error: it is asterisks).
int editout(record &rec, const fmtitem &desc, const ioitem &item);

// Output by the editing rules alone, without the shortcuts that editout takes
// for common fields; those must write the same characters, and tests compare.
int editout_full(record &rec, const fmtitem &desc, const ioitem &item);

} // namespace recordio
