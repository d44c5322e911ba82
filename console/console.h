// The console: on a text terminal its standard input and output, or a window
// of its own.
#pragma once

#include <cstddef>
#include <string>
#include <span>
#include <string_view>

namespace console {

// Brings the console up: gives /dev/null to any of the standard descriptors
// that is closed, installs the interrupt handlers (leaving a signal that was
// ignored when the run began ignored) and ignores SIGPIPE and SIGXFSZ, so
// that a broken pipe and a file-size limit are write errors. Called at start.
void start();

// Moves the console from the terminal into a window of its own, after
// start(): starts the window host and waits for its window. False, with the
// reason in `why`, when it cannot; the console stays the terminal.
bool open_window(std::string &why);

// Appends the characters of a record to the console, with its line end
// unless the record was left open; shown at once. Returns 0 or the system's
// error number, with the bytes that reached the console in `shown` when it
// is given. A broken pipe asks the run to end as an interrupt does
// (interrupt_signal() gives SIGPIPE); after any other failure what is still
// shown goes to standard error, and take_line waits for nothing.
int show(std::string_view text, bool line_end, std::size_t *shown = nullptr);

// Appends pieces of text one after another in one write, as show() appends
// their whole with no line end added.
int show(std::span<const std::string_view> pieces, std::size_t *shown = nullptr);

// Tells the console that the next line awaited is the pause's: in a window a
// quit request delivers it, and the run goes on to its stop.
void pausing();

// Waits for the next line of console input and delivers it without its line
// end. Returns false at the end of the console input (nothing delivered), at
// an interrupt, and once the console output has failed.
// A line longer than `most` characters is delivered cut short, its first
// `most`. Once they are held no more of it is read: when some of it is left
// unread, `cutshort` (when given) is set, and the next take goes on in that
// line unless skip_line drops it first. So a line of any length, or bytes
// that never end a line, take no more memory and no more time.
bool take_line(std::string &line, std::size_t most = std::string::npos, bool *cutshort = nullptr);

// Reads and drops what is left of a line that take_line cut short, up to
// its line end. False at the end of the console input, at an interrupt and
// once the console output has failed.
bool skip_line();

// True once the console output has failed (other than by a broken pipe):
// what is still shown goes to standard error and no answer can be asked for.
bool output_failed();

// True once the console input has ended for good: standard input is not a
// terminal and has reached its end. At a terminal the end-of-input key ends
// one read only.
bool input_ended();

// The number of the signal (SIGINT, SIGTERM, SIGHUP, or SIGPIPE for a
// console output nobody reads) that asked the run to end, or 0. The handlers
// only record it; the record I/O ends the run at its next record, or within
// a system call that the signal cut short.
int interrupt_signal();

// What a diagnostic line tells: a fault (a refused value, the place of an
// error report), a warning (the input is probably not what was meant) or a
// note (what the run did).
enum class linekind : unsigned char { fault, warning, note };

// Writes one line to standard error, which is not the console: the
// program's diagnostics, each of its kind. A progress line standing there
// is taken away first. Nothing when standard error cannot be written. A
// window shows the line too, apart from the console text.
void show_error(std::string_view text, linekind kind);

// `text` as show_error writes it, each control character shown as \xHH:
// for a caller that shows it elsewhere, or writes it where show_error may
// not run.
std::string escaped(std::string_view text);

// True when a progress line may be shown: standard error is a terminal and
// standard output is not, and the console is not a window.
bool progress_wanted();

// Draws `text` as the progress line on standard error, in place of the one
// before; an empty text takes the line away. Nothing unless progress_wanted().
void progress(std::string_view text);

// Called where the run ends, before the files are closed. Every record
// having been shown as it was written, it takes the progress line away; a
// window is told the run has ended, and closes. Returns the signal of an
// interrupt that came while it waited for the window to close, or 0.
int shutdown();

} // namespace console
