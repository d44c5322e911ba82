// The I/O statements: open, close, read, write, pause and stop.
#pragma once

#include <span>
#include <string_view>

#include "recordio/connection.h"
#include "recordio/item.h"

namespace recordio {

// Outcome of a statement.
enum : int {
  outcome_done = 0,
  outcome_error = 1, // the error branch is taken
  outcome_end = 2,   // the end branch is taken
};

// Marks a read as list-directed (free-form) instead of formatted.
struct listdirected_t {};
inline constexpr listdirected_t listdirected{};

// Reads TABSIZE from the environment and brings up the console
// (console::start); called once by main before the first statement. The
// program's arguments are passed on from main but not used.
void iostart(int argc, char **argv);

// Connects `unit` to the named file with status "OLD" or "UNKNOWN".
int ioopen(int unit, std::string_view name, std::string_view status, bool err);

// Writes out and closes the file on `unit`; nothing when it is not connected.
int ioclose(int unit);

// A formatted read under the format text `fmt`, or a list-directed read.
// `err` and `end` say whether the statement has an error and an end branch.
int ioread(int unit, std::string_view fmt, std::span<const ioitem> items, bool err, bool end);
int ioread(int unit, listdirected_t, std::span<const ioitem> items, bool err, bool end);

// A formatted write under the format text `fmt`.
int iowrite(int unit, std::string_view fmt, std::span<const ioitem> items, bool err);

// Shows " " + text as one record, then waits for a line of console input.
void iopause(std::string_view text);

// Shows the text (unless it is one blank), shuts the console down, writes
// out and closes every file, and ends the process with status 0.
[[noreturn]] void iostop(std::string_view text);

// Ends the run the way an I/O error does, with lines of the program's own:
// every file written out and closed, each line shown after "? ", then
// "Press RETURN to quit the program.", a wait for a line, and status 255.
[[noreturn]] void iofail(std::span<const std::string_view> lines);

// Ends the run with the I/O error report for `code` met by the statement
// named by `keyword` ("READ", "WRITE", "OPEN", "CLOSE") on `unit`.
[[noreturn]] void ioabort(int code, std::string_view keyword, int unit);

// Ends the process with `status`. Every end of the run passes here last,
// after its files are closed: the stop (0), the I/O error report (255) and
// an interrupt (128 + the signal number). Its definition stands alone in
// ioexit.cpp, so that a program that runs whole runs in one process (the
// fuzz target) can link its own in its place.
[[noreturn]] void ioexit(int status);

} // namespace recordio
