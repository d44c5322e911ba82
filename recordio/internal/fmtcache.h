// Format texts parsed once and kept for the statements that use them again.
#pragma once

#include <string_view>

#include "recordio/format_parse.h"

namespace recordio {

// The parsed form of `text`, from the cache or parsed now. Returns 0 and sets
// `prog`, or the parse error code, the same code a fresh parse gives. The
// program stays valid until the next call.
int cachedformat(std::string_view text, const fmtprog *&prog);

} // namespace recordio
