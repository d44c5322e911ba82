// The primitives that edit a record: fields stored, claimed and looked at,
// and the position items.
#pragma once

#include <cstdint>
#include <string_view>

#include "recordio/record.h"

namespace recordio {

// Output: stores `chars` at the current position, replacing what stood there;
// a gap left by earlier position moves is filled with blanks first.
void record_put(record &rec, std::string_view chars);
void record_put_blanks(record &rec, std::int64_t count);

// What the stores throw when the record would grow past max_record_length;
// editoutput turns it into err_record_length.
struct recordtoolong {};

// record_claim when the record has to fill a gap or grow first.
char *record_claim_grown(record &rec, std::int64_t count);

// Output: room for count > 0 characters at the current position, which moves
// past them; the caller stores all of them, as a field is edited in place.
// A record that would pass max_record_length throws recordtoolong, before
// any memory is taken for it. Inline: it is taken once per field.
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

} // namespace recordio
