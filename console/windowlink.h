// The console in a window of its own: the link to the window host, a
// separate program that shows the records and takes the typed lines.
#pragma once

#include <string>
#include <string_view>

namespace console::windowlink {

// The name of the host's executable, looked for beside the program's own and
// then on the PATH.
constexpr const char *host_name = "queens-window";

// Starts the host and waits until its window is up, 10 seconds at the most.
// False when it could not be started, did not come up in time or an
// interrupt came meanwhile, with the reason in `why`; the host is ended.
bool open(std::string &why);

// True from a successful open on.
bool active();

void show(std::string_view text, bool line_end);

// A line of the program's diagnostics, which the window shows apart from
// the console text.
void diagnostic(std::string_view text);

// As console::take_line; `pause` tells the host that a quit request may
// deliver this line.
bool take_line(std::string &line, bool pause);

// Tells the host the run has ended and waits, 2 seconds at the most, until
// it has closed; a host still running then is ended. Returns the signal of
// an interrupt that cut the wait short, or 0.
int shutdown();

} // namespace console::windowlink
