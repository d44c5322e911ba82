// The list of connected units, searched by number, and records moved through them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "recordio/internal/connection.h"
#include "recordio/internal/files.h"

namespace recordio {

// The connection of `unit` (star for the console), or nullptr when it is not
// connected. The first look-up of the run makes the console's units: it
// throws std::bad_alloc when there is no memory for them.
connection *findunit(int unit);

// As findunit, making nothing: nullptr too while the console's units are
// not made. For the failure of a statement, which may be memory that ran out.
connection *knownunit(int unit);

// The console unit "*", connected for the whole run.
connection &consoleunit();

// Connects `unit`, which must not be connected, to the named file (a name
// without leading and trailing blanks). An existing file is opened for
// reading and writing, or for reading only when writing is refused, and is
// left as it is; a file that is not a regular file (a FIFO, a device) is
// opened for reading only without `create`, for writing only with it. A
// missing file is created when `create` is set, with the permission bits
// `createmode` (the process's mask applies on top), and a regular file
// opened with `create` is locked against other runs (err_file_in_use). A
// directory is refused with EISDIR. Returns 0, an I/O code, io_interrupted
// or the system's error number.
int connectfile(int unit, std::string_view name, bool create, mode_t createmode);

// Ends the connection `c`: a file has its buffer written and is closed.
// Returns 0 or the system's error number from writing or closing; the
// connection is gone in either case.
int disconnect(connection &c);

// Writes out and closes every file unit, whatever fails on the way.
void closefiles();

// Cuts the next line from the unit into `line` (carriage returns dropped,
// tabs expanded to stops every `tabsize` columns, 0 keeping them). Returns
// 0, err_end_of_file, the system's error number, or io_interrupted when an
// interrupt has come (before the record, during a wait or a read, or while
// a long line is cut).
int readrecord(connection &c, std::string &line, int tabsize);

// Writes one record to the unit, with a line feed when `lineend` is set;
// carriage returns in `text` are dropped. Returns 0, the system's error
// number, or io_interrupted when an interrupt has come first or during the write.
int writerecord(connection &c, std::string_view text, bool lineend);

// Shows blocks of records on the console one after another, as writerecord
// would show each record, in one write after one look for an interrupt;
// none may hold a carriage return. Returns 0, or what writerecord would
// return for the record `at` of block `block` where the showing stopped:
// the one that held the first byte not shown, or the last (blocks.size()
// after all).
int showblocks(std::span<const recordtext> blocks, std::size_t &block, std::size_t &at);

// Shows one record on the console as writerecord does, whatever interrupt
// has come: the end-of-run reports use it. Returns 0 or the system's error number.
int showrecord(std::string_view text, bool lineend);

} // namespace recordio
