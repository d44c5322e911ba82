// The record a statement is working on, which a caller that edits apart
// owns, and where a statement's records come from and go to.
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

// The most characters one record holds, read or written: a longer line of
// a file or the console, or a record that a format would make longer, fails
// its statement with err_record_length. The message of that code gives the
// number.
constexpr std::int64_t max_record_length = std::int64_t{1} << 20;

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
