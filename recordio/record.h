// The record a statement is working on, and the primitives that move in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace recordio {

// Modes that hold from a statement's start to its end, whatever records it
// crosses; every statement starts with these values.
struct editmodes {
  bool plus = false;      // SP: plus signs written
  bool blankzero = false; // BZ: blanks in numeric input fields are zeros
  int scale = 0;          // kP scale factor
  bool dollar = false;    // "$" or "\" ran: records ended from now on get no line end
};

// One record. Positions count from 0 (column 1 is position 0) and are 64-bit
// so that position items never overflow, whatever the format asks.
struct record {
  std::string buf;        // the characters; capacity persists from statement to statement
  std::int64_t pos = 0;   // current position
  std::int64_t len = 0;   // input: characters of the line; output: highest position written
  bool input = false;     // reading a record, or building one for output
  editmodes modes;
};

// Starts an empty output record.
void record_begin_output(record &rec);

// Makes `line` the current input record, positioned at its start.
void record_begin_input(record &rec, std::string_view line);

// Output: stores `chars` at the current position, replacing what stood there;
// a gap left by earlier position moves is filled with blanks first.
void record_put(record &rec, std::string_view chars);
void record_put_blanks(record &rec, std::int64_t count);

// record_claim when the record has to fill a gap or grow first.
char *record_claim_grown(record &rec, std::int64_t count);

// Output: room for count > 0 characters at the current position, which moves
// past them; the caller stores all of them, as a field is edited in place.
// Inline: it is taken once per field.
inline char *record_claim(record &rec, std::int64_t count) {
  if (rec.pos > rec.len || rec.pos + count > static_cast<std::int64_t>(rec.buf.size())) {
    return record_claim_grown(rec, count);
  }
  char *at = rec.buf.data() + rec.pos;
  rec.pos += count;
  if (rec.pos > rec.len) rec.len = rec.pos;
  return at;
}

// Input: the next `w` characters, or what remains when fewer do (maybe none).
// The position is not moved.
std::string_view record_peek(const record &rec, std::int64_t w);

// Characters of the record after the current position (0 beyond its end).
std::int64_t record_left(const record &rec);

// Position items. A column before column 1 is column 1, for T0 and TL alike:
// every record starts at column 1 of the statement that builds or reads it.
// A line that "$" leaves open goes on in a new record, which TL cannot move
// back out of.
void record_tab(record &rec, std::int64_t column);       // Tn, column counted from 1
void record_tab_left(record &rec, std::int64_t count);   // TLn
void record_tab_right(record &rec, std::int64_t count);  // TRn, nX

// The characters of a finished output record.
inline std::string_view record_text(const record &rec) {
  return std::string_view(rec.buf).substr(0, static_cast<std::size_t>(rec.len));
}

// Where the records of a statement come from and go to.
// A source makes the unit's next record the current one in `rec`; it
// returns 0, or the code of the failure: err_end_of_file at the end of the
// input.
using recordsource = int (*)(void *context, record &rec);
// A sink takes a finished output record from `rec` (its record_text, with a
// line end unless rec.modes.dollar) and starts an empty one; it returns 0 or
// the code of the failure.
using recordsink = int (*)(void *context, record &rec);

} // namespace recordio
