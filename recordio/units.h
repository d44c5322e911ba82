// Units and their connections: the console units, file units, and records moved through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace recordio {

// File units move their bytes through a buffer of this size.
constexpr std::size_t filebuffer_size = 8192;

// Tab stops of input lines when TABSIZE does not say otherwise.
constexpr int default_tabsize = 8;

// Permission bits of a created file when UMASK does not say otherwise.
constexpr mode_t default_createmode = 0664;

// What a file unit's buffer holds at the moment.
enum class transfer : unsigned char { none, reading, writing };

struct connection {
  int unit = 0;
  bool console = false;        // the console rather than a file
  bool canread = false;
  bool canwrite = false;
  int fd = -1;                 // file: its descriptor
  std::string name;            // file: its name, without leading and trailing blanks
  std::unique_ptr<char[]> buf; // file: filebuffer_size bytes, read ahead or waiting to be written
  transfer dir = transfer::none;
  std::size_t next = 0;        // reading: the first byte of buf not yet cut into a line
  std::size_t filled = 0;      // reading: bytes read into buf; writing: bytes waiting in buf
  off_t offset = 0;            // where the descriptor stands in the file
  bool cut = false;            // the file is still to be cut at the end of the first data written
  bool ended = false;          // reading: the file has no more bytes
  bool lastopen = false;       // the last line read had no line feed
};

// The connection of `unit` (star for the console), or nullptr when it is not connected.
connection *findunit(int unit);

// The console unit "*", connected for the whole run.
connection &consoleunit();

// Connects `unit`, which must not be connected, to the named file (a name
// without leading and trailing blanks). An existing file is opened for
// reading and writing, or for reading only when writing is refused, and is
// left as it is; a missing file is created when `create` is set, with the
// permission bits `createmode` (the process's mask applies on top). A
// directory is refused with EISDIR. Returns 0 or the system's error number.
int connectfile(int unit, std::string_view name, bool create, mode_t createmode);

// Ends the connection `c`: a file has its buffer written and is closed.
// Returns 0 or the system's error number from writing or closing; the
// connection is gone in either case.
int disconnect(connection &c);

// Writes out and closes every file unit, whatever fails on the way.
void closefiles();

// Cuts the next line from the unit into `line` (carriage returns dropped,
// tabs expanded to stops every `tabsize` columns, 0 keeping them). Returns
// 0, err_end_of_file, or the system's error number.
int readrecord(connection &c, std::string &line, int tabsize);

// Writes one record to the unit, with a line feed when `lineend` is set;
// carriage returns in `text` are dropped. Returns 0 or the system's error number.
int writerecord(connection &c, std::string_view text, bool lineend);

// Shows one record on the console as writerecord does, without looking for
// an interrupt first: the end-of-run reports use it.
void showrecord(std::string_view text, bool lineend);

// Appends `chunk` to a line being read: carriage returns dropped, each tab
// replaced by blanks up to the next stop (every `tabsize` columns of the line).
void appendline(std::string &line, std::string_view chunk, int tabsize);

// The tab spacing a TABSIZE value gives: a decimal number of at most nine
// digits; nullptr or anything else (empty, a sign, other characters) gives
// default_tabsize.
int tabsize_of(const char *value);

// The tab spacing of this run, from TABSIZE in the environment, read at the first call.
int iotabsize();

// The permission bits a UMASK value gives: an octal number of one to four
// digits; nullptr or anything else gives default_createmode.
mode_t createmode_of(const char *value);

} // namespace recordio
