// The I/O statements: open, close, read, write, pause and stop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "recordio/blocks.h"
#include "recordio/failure.h"
#include "recordio/item.h"
#include "recordio/recordfit.h"

namespace recordio {

// The console unit, written "*" in statements and reports.
constexpr int star = -1;

// Outcome of a statement.
enum : int {
  outcome_done = 0,
  outcome_error = 1, // the error branch is taken
  outcome_end = 2,   // the end branch is taken
};

// Marks a read as list-directed (free-form) instead of formatted.
struct listdirected_t {};
inline constexpr listdirected_t listdirected{};

// Records the program's name (the last part of argv[0], "queens" when
// there is none), which begins every line on standard error, and the
// environment (TABSIZE is read here), and brings up the console
// (console::start); called once by main before the first statement.
void iostart(int argc, char **argv);

// Nobody answers at the console from now on: the error report goes to
// standard error and ends at once, without its prompt and wait.
void iounattended();

// What a line on standard error tells. A fault refuses a value or an
// answer, or goes with the error report; a warning says the input is
// probably not what the user meant; a note says what the run did.
enum class diagnostic : unsigned char { fault, warning, note };

// Writes the program's name, ": " and `text` as one line on standard error,
// of the given kind. Every such line of the run passes here; warnings are
// counted (iowarnings).
void iodiagnostic(diagnostic kind, std::string_view text);

// The line that iodiagnostic writes for `text`, line end included, for a
// caller that must write it itself where no statement may run (a signal
// handler), made beforehand.
std::string iodiagnosticline(std::string_view text);

// The warnings written so far.
std::int64_t iowarnings();

// From now on a run that has written a warning ends at its stop with
// status 3 in place of 0 (--strict); every other end keeps its status.
void iostrict();

// Words that the line naming a signal that ends the run adds to its own
// (empty: none), for a file of the run that is not written record by
// record and so is not written out at such an end.
void iointerruptnote(std::string_view words);

// Whether a progress line is shown: standard error is a terminal and
// standard output is not, so that it never mixes with the console.
bool ioprogresswanted();

// Shows the program's name, ": " and `text` as the progress line on
// standard error, drawn over the last one; an empty text takes the line
// away. Nothing when no line is wanted.
void ioprogress(std::string_view text);

// Connects `unit` to the named file with status "OLD" or "UNKNOWN".
int ioopen(int unit, std::string_view name, std::string_view status, bool err);

// The permission bits a new output file is made with, before the process's
// mask: UMASK's octal value, else 0664.
mode_t iocreatemode();

// Writes out and closes the file on `unit`; nothing when it is not connected.
int ioclose(int unit);

// A formatted read under the format text `fmt`, or a list-directed read.
// `err` and `end` say whether the statement has an error and an end branch.
int ioread(int unit, std::string_view fmt, std::span<const ioitem> items, bool err, bool end);
int ioread(int unit, listdirected_t, std::span<const ioitem> items, bool err, bool end);

// A formatted write under the format text `fmt`.
int iowrite(int unit, std::string_view fmt, std::span<const ioitem> items, bool err);

// Transfers of many lines or records at once, for statements whose items are
// edited apart (recordio/editapart.h): each line or record moves as the
// statement that it stands for would move it, and a failure is kept as that
// statement would keep it. The code of a failure is returned as it is, and
// the run goes on: a caller whose other threads are at work settles it
// (iosettle) once they are done.
//
// Cuts up to `count` further lines from `unit` into `lines` (its lines cleared first),
// each followed by a line feed, fewer once they hold `bytes` characters
// besides. Returns 0, or the code that stopped the line after the last one held.
// With `defer`, the ends of some lines of a regular file may be left to be
// found by lineblock::cutrun, each run of `lines.uncut` once, on any thread,
// before the lines are looked at; they are counted in lines.size() already.
int ioreadlines(int unit, lineblock &lines, std::int64_t count, std::size_t bytes,
                bool defer = false);

// Writes the records of `records` to `unit` in order; each holds its line
// end, and each statement that `records.starts` marks begins where it stands.
// Returns 0, or the code that stopped a record (those before it went), with
// that record's index in `stopped` when given (records.size() after all).
// A file unit looks for an interrupt only when its buffer is written out,
// and then finishes the record in progress.
int iowriterecords(int unit, const recordblock &records, std::size_t *stopped = nullptr);

// Writes blocks of records to `unit` one after another, as iowriterecords
// writes each in turn: the same bytes, lines and outcome, though on a
// regular file whole buffers' worth of several blocks may go out in one
// write. Returns 0, or the code that stopped record `stopped` of block
// `block` (blocks.size() after the last).
int iowriteblocks(int unit, std::span<const recordblock *const> blocks, std::size_t &block,
                  std::size_t &stopped);

// Whether what was given to `unit` can be taken back (iocutback): a regular
// file open for writing and not being read, which standard output does not
// write in too.
bool iocancutback(int unit);

// The bytes given to a file unit being written so far (0 for the console).
std::int64_t ioposition(int unit);

// Takes back what `unit` was given after `position` (an ioposition), which
// had reached line `reached`. Returns 0 or the system's error number.
int iocutback(int unit, std::int64_t position, std::int64_t reached);

// The bytes a file unit's buffer takes before it has to be written out;
// 0 for the console, and for a unit that has not begun writing.
std::size_t ioroom(int unit);

// Takes the regular file on `unit` back to its start: the next read takes
// its first line, and its lines are counted from there again. Returns 0, or
// the system's error number (ESPIPE for a unit that is no regular file).
int iorewind(int unit);

// The outcome of the transfer above that met `code`, as a statement named by
// `keyword` with the branches `err` and `end` has it: an interrupt ends the
// run as an interrupt, a failure is kept (iolastfailure) and takes a branch
// or ends the run with the report.
int iosettle(int code, std::string_view keyword, int unit, bool err, bool end);

// Shows " " + text as one record, then waits for a line of console input.
void iopause(std::string_view text);

// Shows the text (unless it is one blank), shuts the console down, writes
// out and closes every file, and ends the process with status 0 (3 after a
// warning under iostrict).
[[noreturn]] void iostop(std::string_view text);

// Ends the run as the stop does, with `status`: the run refuses to go on.
// An interrupt while a window closes ends it with 128 + its number instead.
[[noreturn]] void ioend(int status);

// What the last statement that failed met, whether it took a branch or
// ended the run; a caller that took the branch may add its own words
// (iofailure::where) and hand it to ioreport.
const iofailure &iolastfailure();

// The words of the line on standard error that follows the error report
// for `f`: its file, the line, the field and its text, the caller's words
// and the reason ("grid.monthly, line 5, columns 13-19 '  1x.00': grid
// point 2, year 1950: Illegal character in numeric input"), for a caller
// that tells of a failure in its own way. Written to `to`, cut at `room`
// characters; returns their count. Takes no memory.
std::size_t iofailurewords(const iofailure &f, char *to, std::size_t room);

// How the records of the last formatted read that went well met the
// columns of its format.
const recordfit &iolastfit();

// The file connected to a unit and the line it reached (see iofailure).
struct ioplace {
  std::string_view file; // empty when the unit is not connected to a file
  std::int64_t line = 0;
  bool regular = false; // a regular file, which iorewind takes back to its start
};
ioplace ioplaceof(int unit);

// The text of a failure's code: the I/O library's message, or the system's
// text for its error number.
std::string_view iofaulttext(int code);

// 0 when `fmt` parses as a format, else the code a statement meets with it.
int ioformatcode(std::string_view fmt);

// True once the console input has ended for good: no line can come any more.
bool ioinputended();

// True once an interrupt signal has asked the run to end: work that no
// statement stands in ends the run for it with iosettle(io_interrupted, ...).
bool iointerrupted();

// The failure `code` of an OPEN of the file `name` on `unit` that the
// caller refuses before the unit is connected, as the OPEN statement keeps
// one that cannot connect it: the file named, no line, no field. For
// ioreport, or for the caller's words (iofailure::where) first.
iofailure iofailureopen(int code, int unit, std::string_view name);

// Ends the run with the I/O error report for `f`: every file written out
// and closed, the lines "? " + heading, "? " + message and "? " + the
// statement and unit (or the task that failed), a line on standard error
// with what `f` knows of the file, then "Press RETURN to quit the program."
// and a wait for a line, and status 255.
[[noreturn]] void ioreport(const iofailure &f);

// The error report for `code` met by the statement named by `keyword`
// ("READ", "WRITE", "OPEN", "CLOSE") on `unit`.
[[noreturn]] void ioabort(int code, std::string_view keyword, int unit);

// The error report for `code` met outside any statement, by the `task`
// that the report names in place of a statement.
[[noreturn]] void ioabort(int code, std::string_view task);

// Ends the run as the error report does, with lines of the program's own
// after "? " in place of the heading, the message and the statement.
[[noreturn]] void iofail(std::span<const std::string_view> lines);

// Ends the process with `status`. Every end of the run passes here last,
// after its files are closed: the stop (0), the I/O error report (255) and
// an interrupt (128 + the signal number). Its definition stands alone in
// ioexit.cpp, so that a program that runs whole runs in one process (the
// fuzz target) can link its own in its place.
[[noreturn]] void ioexit(int status);

} // namespace recordio
