// What a failed statement knows of its failure, for the error report.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace recordio {

// A plain record filled by the statement that fails, from what it has at
// hand, and by nothing while statements go well. It holds no allocated
// memory, so that it can describe a failure of memory too, and it can be
// copied and handed on: a statement run apart from the unit list fills one
// of its own. Texts are cut to fit.
struct iofailure {
  int code = 0;             // the error code, or the system's error number
  std::string_view keyword; // the statement: "READ", "WRITE", "OPEN", "CLOSE"; a static text
  int unit = 0;
  char task[64] = {};      // what failed when it was no statement; the report names it
  char file[PATH_MAX] = {};     // the unit's file name; empty for the console
  std::int64_t line = 0;   // the file's line the statement had reached (from 1); 0 before the first
  std::int64_t column = 0; // the first column of the field that failed; 0 when no field is to blame
  std::int64_t width = 0;  // the field's columns
  char text[64] = {};      // the field's characters
  char where[128] = {};    // the caller's words for what was being read or written
};

// Copies `from` into a text member of iofailure, cut to fit, ended by a zero.
// A NUL of `from`, which would end the text there, is kept as the \x00 that
// a line on standard error shows it as.
template <std::size_t n> void setfailuretext(char (&to)[n], std::string_view from) {
  constexpr std::string_view nul = "\\x00";
  std::size_t k = 0;
  for (char c : from) {
    const std::string_view piece = c == '\0' ? nul : std::string_view(&c, 1);
    if (k + piece.size() > n - 1) break;
    std::copy_n(piece.data(), piece.size(), to + k);
    k += piece.size();
  }
  to[k] = '\0';
}

} // namespace recordio
