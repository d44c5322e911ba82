// Cutting lines into records: carriage returns, tab stops and the TABSIZE setting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "recordio/record.h"

namespace recordio {

// Tab stops of input lines when TABSIZE does not say otherwise.
constexpr int default_tabsize = 8;

// A record made from a line is kept up to this many characters: one more
// than a record holds, which tells that it is too long (err_record_length).
constexpr std::size_t kept_line = static_cast<std::size_t>(max_record_length) + 1;

// A line is read up to this many bytes before its line feed, twice a
// record's length: its carriage returns, which the record drops, may take
// up to half of them. A line whose bytes pass it is too long, whatever its
// record would be, so that bytes that never end a line are not read for ever.
constexpr std::size_t max_line_bytes = 2 * static_cast<std::size_t>(max_record_length);

// Whether a line of `bytes` bytes in its file, before its line feed, which
// became `line` as a record, is one that a record cannot hold.
inline bool linetoolong(std::size_t bytes, std::string_view line) {
  return bytes > max_line_bytes || line.size() > static_cast<std::size_t>(max_record_length);
}

// Appends `chunk` to a line being read: carriage returns dropped, each tab
// replaced by blanks up to the next stop (every `tabsize` columns of the
// line). The line takes no more than kept_line characters.
void appendline(std::string &line, std::string_view chunk, int tabsize);

// The widest tab spacing TABSIZE may give: a few tabs may not stand for
// gigabytes of blanks.
constexpr int max_tabsize = 1024;

// What tabsize_of gives for a value that is no tab spacing.
constexpr int bad_tabsize = -1;

// The tab spacing a TABSIZE value gives: decimal digits of a number from 0
// to max_tabsize; default_tabsize for nullptr (TABSIZE unset), bad_tabsize
// for anything else (empty, a sign, other characters, a larger number).
int tabsize_of(const char *value);

// The tab spacing of this run, from TABSIZE in the environment, read at the
// first call; default_tabsize when it gives none.
int iotabsize();

} // namespace recordio
