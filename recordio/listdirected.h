// List-directed input: values written freely, separated by blanks, tabs or commas.
#pragma once

#include <span>

#include "recordio/item.h"
#include "recordio/record.h"

namespace recordio {

// Makes the unit's next record the current one in `rec`. Returns 0, or the
// code of the failure: err_end_of_file at the end of the input.
using recordsource = int (*)(void *context, record &rec);

// Reads one value for each item, starting at the position of `rec`, which
// holds the statement's first record, and taking further records from
// `next` while values are still sought. Returns 0 or the code of the
// failure (err_end_of_file, err_numeric_input, or one from `next`); the
// items before the one that failed keep the values they received, that one
// and the rest their old values.
int listread(record &rec, std::span<const ioitem> items, recordsource next, void *context);

} // namespace recordio
