// The console on a text terminal: standard input and output.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Brings the console up: installs the interrupt handlers. Called once at start.
void start();

// Appends the characters of a record to the console, with its line end
// unless the record was left open; shown at once.
void show(std::string_view text, bool line_end);

// Waits for the next line of console input and delivers it without its line
// end. Returns false at the end of the console input (nothing delivered).
bool take_line(std::string &line);

// True once the console input has ended for good: standard input is not a
// terminal and has reached its end. At a terminal the end-of-input key ends
// one read only.
bool input_ended();

// The number of the signal (SIGINT, SIGTERM, SIGHUP) that asked the run to
// end, or 0. The handlers only record it; the run stops at its next record.
int interrupt_signal();

// Called where the run ends, before the files are closed. The terminal
// console has nothing to end, every record having been shown as it was
// written, so today it does nothing.
void shutdown();

} // namespace console
