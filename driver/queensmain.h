// The main program: the dialogue, the loading, the smoothing, the stop.
#pragma once

#include "driver/gridstore.h"

namespace driver {

// Runs the whole program on the store; ends with the stop and never returns.
[[noreturn]] void queensmain(gridstore &g);

} // namespace driver
