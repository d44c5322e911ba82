// How the records of a formatted read met the columns its format reads.
#pragma once

#include <cstdint>

namespace recordio {

// How the records of a formatted read met the columns of its format, its
// records counted from 0 in the read, -1 for none. A record is short when it
// ends before the last column that a data edit descriptor's field would
// read (positioning reads nothing), so that the rest is read as blanks;
// where a comma ended a field early the fields go by the commas, and the
// record is short only when a field begins at or past its end. Text past is
// a character other than a blank or a tab after the last column that the
// format reads or passes over (a trailing 1x passes over a flag column).
struct recordfit {
  std::int64_t shortrecord = -1; // the first short record
  std::int64_t length = 0;       // its characters
  std::int64_t textpast = -1;    // the first record with text past the columns of the format
  std::int64_t pastcolumn = 0;   // the last column the format reads there
};

} // namespace recordio
