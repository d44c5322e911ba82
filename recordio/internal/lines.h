// Cutting lines into records: carriage returns, tab stops and the TABSIZE setting.
#pragma once

#include <string>
#include <string_view>

namespace recordio {

// Tab stops of input lines when TABSIZE does not say otherwise.
constexpr int default_tabsize = 8;

// Appends `chunk` to a line being read: carriage returns dropped, each tab
// replaced by blanks up to the next stop (every `tabsize` columns of the line).
void appendline(std::string &line, std::string_view chunk, int tabsize);

// The tab spacing a TABSIZE value gives: a decimal number of at most nine
// digits; nullptr or anything else (empty, a sign, other characters) gives
// default_tabsize.
int tabsize_of(const char *value);

// The tab spacing of this run, from TABSIZE in the environment, read at the first call.
int iotabsize();

} // namespace recordio
