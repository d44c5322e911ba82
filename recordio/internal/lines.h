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
