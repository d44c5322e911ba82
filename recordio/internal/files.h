// File units: opening, the buffer, lines in and records out, closing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "recordio/internal/connection.h"

namespace recordio {

struct lineblock;

// True once an interrupt signal has asked the run to end.
bool interrupt_pending();

// Opens the file `path` for `c` (whose buffer is allocated), as connectfile
// says. Returns 0, err_file_in_use, io_interrupted or the system's error
// number; on failure `c` holds no file.
int openfile(connection &c, const std::string &path, bool create, mode_t createmode);

// The next line of the file, as readrecord says.
int filereadline(connection &c, std::string &line, int tabsize);

// Up to `count` further lines of a regular file into `lines` (its lines
// cleared first; its text keeps its storage) as ioreadlines gives them,
// each cut as filereadline cuts it, but from reads far larger than the
// buffer. Afterwards the file stands just after the last line held, as if
// its lines had been read one by one. Returns 0, or the code that stopped
// the line after the last one held (err_end_of_file, the system's error
// number, io_interrupted when an interrupt came before a read,
// err_no_buffer). With `defer`, the ends of runs of lines that need no
// cleaning are left to lineblock::cutrun, as ioreadlines says.
int filereadlines(connection &c, lineblock &lines, std::int64_t count, std::size_t bytes,
                  int tabsize, bool defer = false);

// Takes a regular file back to its start, its buffer written out first, so
// that its lines are read again from the first. Returns 0, ESPIPE for a
// file that is not a regular file, or the system's error number.
int filerewind(connection &c);

// One record into the buffer, as writerecord says. After a failed write of
// the buffer a regular file ends with the last whole record that reached it.
int filewrite(connection &c, std::string_view text, bool lineend);

// A block of records, record i ending at ends[i] of `text` with its line
// end; `cr` is where the first carriage return of `text` stands (npos: none).
struct recordtext {
  std::string_view text;
  std::span<const std::size_t> ends;
  std::size_t cr;

  // Where its last record ends: the bytes it writes (0 for no records).
  std::size_t stop() const { return ends.empty() ? 0 : ends.back(); }
  // The record that holds byte `pos` of the text (ends.size() beyond the last).
  std::size_t holding(std::size_t pos) const {
    return static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), pos) - ends.begin());
  }
};

// The place after the last record of the blocks, where a writing of all of
// them ends: `block` is blocks.size(), `at` the last block's records (0 for
// no blocks). Returns 0, the code of such a writing.
inline int writtenall(std::span<const recordtext> blocks, std::size_t &block, std::size_t &at) {
  block = blocks.size();
  at = blocks.empty() ? 0 : blocks.back().ends.size();
  return 0;
}

// Blocks of records one after another into the buffer, as filewrite puts
// each record: the same bytes, and the buffer written out at the same
// points; on a regular file the whole buffers' worth of records that follow
// a full buffer may go out in the same call. An interrupt is looked at only
// when the buffer has been written out; the record in progress is then
// finished. Returns 0, or what filewrite returns for the record `at` of
// block `block` where the writing stopped (blocks.size() after the last;
// at an interrupt, the first record not written).
int filewriterecords(connection &c, std::span<const recordtext> blocks, std::size_t &block,
                     std::size_t &at);

// Whether what a file unit was given can be taken back by cutting the file:
// a regular file open for writing and not being read, which standard output
// does not write in too.
bool filecancutback(const connection &c);

// The bytes a file unit being written has been given: those written out and
// those its buffer holds.
std::int64_t fileposition(const connection &c);

// Takes back what a file unit was given beyond `position`, from its buffer
// and then by cutting the file there. Returns 0 or the system's error number.
int filecutback(connection &c, std::int64_t position);

// Writes out the buffer and closes the file. Returns 0 or the first error number.
int fileclose(connection &c);

// Permission bits of a created file when UMASK does not say otherwise.
constexpr mode_t default_createmode = 0664;

// The permission bits a UMASK value gives: an octal number of one to four
// digits, of which only the bits 0777 are kept (a mode, not a mask); nullptr
// or anything else gives default_createmode.
mode_t createmode_of(const char *value);

// Whether a UMASK value is set but gives no mode, so that the default is used.
bool createmode_ignored(const char *value);

} // namespace recordio
