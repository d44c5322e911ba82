// Where a failing statement goes: its outcome, or the end of the run.
#pragma once

#include <string_view>

namespace recordio {

// The outcome of a statement that met `code` (0 when it went well): the end
// branch for the end of a file when there is one, else the error branch when
// there is one (it takes an end of file too), else the run ends with the I/O
// error report for `keyword` on `unit`. Every statement's failure passes
// here; an interrupt (io_interrupted) never does, the statements end the run
// for it first.
int iooutcome(int code, std::string_view keyword, int unit, bool err, bool end);

} // namespace recordio
