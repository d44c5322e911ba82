// Formatted records: items edited from the lines of one statement or into
// its records under a parsed format, on a record the caller owns.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "recordio/failure.h"
#include "recordio/format_parse.h"
#include "recordio/item.h"
#include "recordio/listdirected.h"
#include "recordio/record.h"

namespace recordio {

// Takes a finished output record from `rec` (its record_text, with a line
// end unless rec.modes.dollar) and starts an empty one. Returns 0 or the
// code of the failure.
using recordsink = int (*)(void *context, record &rec);

// Parses a format text as a statement does: 0 and `prog`, or the parse error
// code. A text longer than INT_MAX characters is parsed as its first INT_MAX.
int parseformat(std::string_view text, fmtprog &prog);

// A formatted read: `rec` holds the statement's first line. Edits each item
// from it under `prog`, taking further lines from `next` when the format
// ends a record; what remains of the last record is dropped. Returns 0 or
// the code of the failure; the items before the one that failed keep the
// values they received, that one and the rest their old values. When an
// item's edit fails, its field is kept in `failed` (catchfield); nothing
// else of `failed` is touched.
int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsource next,
              void *context, iofailure &failed);

// Keeps the characters of `rec` from position `at` to `end` in `f` as the
// field that failed: its first column, its width and its text.
void catchfield(iofailure &f, const record &rec, std::int64_t at, std::int64_t end);

// A formatted write: edits the items under `prog` into records begun empty
// on `rec`, each record handed to `next` as it ends, the last one too.
// Returns 0 or the code of the failure (the record being built is then not
// handed on).
int editoutput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsink next,
               void *context);

// The records a formatted read of these items crosses under `prog`: 1 when
// it reads one line, more when a "/" or the end of the format ends records.
// The count does not depend on the items' values or the lines' text.
// Returns 0, or the code of the format's failure with these items.
int inputrecords(const fmtprog &prog, std::span<const ioitem> items, std::int64_t &records);

} // namespace recordio
