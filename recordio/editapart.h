// Editing apart from the units: a statement's items edited from lines that
// the caller holds, or into records that it keeps, under a format parsed
// once, on any thread and with a record of the caller's own. The lines and
// records move many at a time through the statements (ioreadlines and
// iowriteblocks in recordio/statements.h); a failure met on the way is kept
// as the statement that the line or record stands for would have kept it
// (iofailureat).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "recordio/blocks.h"
#include "recordio/failure.h"
#include "recordio/format_parse.h"
#include "recordio/item.h"
#include "recordio/record.h"
#include "recordio/recordfit.h"

namespace recordio {

// Parses a format text as a statement does: 0 and `prog`, or the parse error
// code. A text longer than INT_MAX characters is parsed as its first INT_MAX.
int parseformat(std::string_view text, fmtprog &prog);

// A formatted read: `rec` holds the statement's first line. Edits each item
// from it under `prog`, taking further lines from `next` when the format
// ends a record; what remains of the last record is dropped. Returns 0 or
// the code of the failure; the items before the one that failed keep the
// values they received, that one and the rest their old values. When an
// item's edit fails, its field is kept in `failed` (its first column, width
// and text); nothing else of `failed` is touched.
int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsource next,
              void *context, iofailure &failed);

// editinput that also tells how its records met the format's columns in
// `fit`, looking at each field of each record.
int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsource next,
              void *context, iofailure &failed, recordfit &fit);

// The columns of a read of one line that no comma and no end of the record
// cuts short, the same for every such record: found once, they stand in for
// the look at every field.
struct inputcolumns {
  std::int64_t data = 0;   // the position after the last column a data field reads
  std::int64_t passed = 0; // the furthest position the format reaches, data or not
  std::int64_t end = 0;    // the position where it leaves the record
  bool known = false;      // false: the read is no read of one line, or no record holds it
};

// The columns of a read of `items` under `prog`, found by reading a blank
// record of some thousands of columns into the items (which take its values).
inputcolumns inputcolumnsof(const fmtprog &prog, std::span<const ioitem> items);

// editinput of a read of the one line that `rec` holds, telling in `fit`
// what editinput with a recordfit tells of it: by the columns `cols` (from
// inputcolumnsof with items like these) when the read leaves the record
// where they say, else by its fields, read again.
int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, iofailure &failed,
              const inputcolumns &cols, recordfit &fit);

// A formatted write: edits the items under `prog` into records begun empty
// on `rec`, each record handed to `next` as it ends, the last one too.
// Returns 0 or the code of the failure (the record being built is then not
// handed on): err_record_length for a record that would pass
// max_record_length, which takes no more memory than that.
int editoutput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsink next,
               void *context);

// The length of the longest record that a formatted write of these items
// makes under `prog`, whatever the values of its integer and real items:
// the smallest-width fields (I0, F0.d) are as wide as a value makes them.
// Returns 0 and the length in `longest`, or the code that such a write
// meets: err_record_length when a record would pass max_record_length.
int outputlength(const fmtprog &prog, std::span<const ioitem> items, std::int64_t &longest);

// The records a formatted read of these items crosses under `prog`: 1 when
// it reads one line, more when a "/" or the end of the format ends records.
// The count does not depend on the items' values or the lines' text.
// Returns 0, or the code of the format's failure with these items.
int inputrecords(const fmtprog &prog, std::span<const ioitem> items, std::int64_t &records);

// A list-directed read: one value for each item, starting at the position
// of `rec`, which holds the statement's first record, and taking further
// records from `next` while values are still sought. Returns 0 or the code
// of the failure (err_end_of_file, err_numeric_input, or one from `next`);
// the items before the one that failed keep the values they received, that
// one and the rest their old values.
int listread(record &rec, std::span<const ioitem> items, recordsource next, void *context);

// The failure `code` met by line or record `at` (counted from 1 since the
// open) of `unit`, read or written apart from a statement, as the statement
// named by `keyword` ("READ", "WRITE") that it stands for keeps it: the
// unit's file and that line (none for the console), and the field that
// `field` holds when its column is set (editinput's `failed`). For
// ioreport, or for the caller's words (iofailure::where) first. Called on
// the thread of the statements.
iofailure iofailureat(int code, std::string_view keyword, int unit, std::int64_t at,
                      const iofailure &field);

} // namespace recordio
