// The command line of queens: its options, their checks and its help.
#pragma once

#include "driver/settings.h"

namespace driver {

// Reads the command line into `s`, every value checked before the run as
// the run needs it (an input that opens, an output that is no other file of
// the run, a netCDF data file's options). Returns the exit status when the
// run ends here (the help, the version, a value refused with a line on
// standard error), or -1 to run.
int readcommandline(int argc, char **argv, settings &s);

} // namespace driver
