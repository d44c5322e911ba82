// The console in a window of its own: the link to the window host, a
// separate program that shows the records and takes the typed lines.
#pragma once

#include <string>
#include <string_view>

namespace console::windowlink {

// The name of the host's executable, looked for beside the program's own and
// then on the PATH.
constexpr const char *host_name = "queens-window";

// Starts the host and waits until its window is up. False when it could not
// be started, with the reason in `why`.
bool open(std::string &why);

// True from a successful open on.
bool active();

void show(std::string_view text, bool line_end);

// As console::take_line; `pause` tells the host that a quit request may
// deliver this line.
bool take_line(std::string &line, bool pause);

// Tells the host the run has ended and waits until it has closed.
void shutdown();

} // namespace console::windowlink
