// Where a failing statement goes: its outcome, or the end of the run.
#pragma once

#include <string_view>

#include "recordio/failure.h"

namespace recordio {

// The outcome of a statement that met the failure `f`: the end branch for
// the end of a file when there is one, else the error branch when there is
// one (it takes an end of file too), else the run ends with the I/O error
// report for `f`. Every statement's failure passes here; an interrupt
// (io_interrupted) never does, the statements end the run for it first.
int iooutcome(const iofailure &f, bool err, bool end);

// The status the stop ends the run with: 0, or 3 under iostrict once a
// warning has been written.
int stopstatus();

// The name that begins the lines on standard error; "queens" until set.
void ioprogramname(std::string_view name);

} // namespace recordio
