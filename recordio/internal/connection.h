// A unit's connection: the console or a file, with its buffer and where it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace recordio {

// File units move their bytes through a buffer of this size.
constexpr std::size_t filebuffer_size = 8192;

// Many lines of a regular file at once are read beside the buffer, in
// pieces of filebuffer_size bytes first, each next one twice as large, up
// to this size.
constexpr std::size_t bulkpiece = std::size_t{256} << 10;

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
  bool regular = false;        // file: a regular file, which may be cut and is locked as an output
  off_t wholeend = 0;          // writing: where the last whole record written to the file ends
  bool cut = false;            // the file is still to be cut at the end of the first data written
  off_t reserved = 0;          // writing: blocks are allocated ahead of the file's end up to here
  bool ended = false;          // reading: the file has no more bytes
  bool lastopen = false;       // the last line read had no line feed
  std::int64_t line = 0;       // lines read or records written since the open: where a failure stands
};

} // namespace recordio
