// Where a failing statement goes: its outcome, or the end of the run.
#pragma once

#include <string_view>

namespace recordio {

// The outcome of a statement that met `code` (0 when it went well): the end
// branch for the end of a file when there is one, else the error branch when
// there is one (it takes an end of file too), else the run ends with the I/O
// error report for `keyword` on `unit`. Every statement's failure passes here.
int iooutcome(int code, std::string_view keyword, int unit, bool err, bool end);

// When an interrupt signal has arrived, ends the run as the stop does, with
// exit status 128 + the signal number; the record being built is lost.
// Called before every record that is read or written, and whenever a wait
// for console input returns.
void checkinterrupt();

} // namespace recordio
