// Formatted records: what the statements take from the walk of a parsed
// format besides the editing apart of recordio/editapart.h.
#pragma once

#include <cstdint>

#include "recordio/failure.h"
#include "recordio/record.h"

namespace recordio {

// Keeps the characters of `rec` from position `at` to `end` in `f` as the
// field that failed: its first column, its width and its text.
void catchfield(iofailure &f, const record &rec, std::int64_t at, std::int64_t end);

} // namespace recordio
