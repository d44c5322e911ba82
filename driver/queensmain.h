// The main program: the dialogue, the loading, the smoothing, the stop.
#pragma once

#include "driver/gridstore.h"
#include "driver/settings.h"

namespace driver {

// Runs the whole program on the store, asking what the settings do not
// answer; ends with the stop and never returns.
[[noreturn]] void queensmain(gridstore &g, const settings &s);

} // namespace driver
