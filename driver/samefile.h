// Whether an output would write over another file of the run: one of its
// inputs, another output, or standard output.
#pragma once

#include <span>
#include <string_view>

namespace driver {

// A file name as a file is opened by it: without leading and trailing blanks.
std::string_view unpadded(std::string_view name);

// Whether the names `a` and `b`, taken as files are opened by them, name one
// file: the same name, the same device and inode, or (for a file not made
// yet) the same last part in the same folder, where a link to no file yet
// is taken where it points. A character device
// (/dev/null, a terminal) holds no data to lose and is no other name's file.
bool samefile(std::string_view a, std::string_view b);

// Whether `name` is standard output's own file or pipe, so that an output
// written there would be mixed with what goes to standard output.
bool isstandardoutput(std::string_view name);

// Whether `name` is the regular file that standard input reads, so that an
// output written there would write over the answers being read.
bool isstandardinput(std::string_view name);

// A file of the run that an output must not be.
struct runfile {
  std::string_view name;   // as given or typed; empty: none
  std::string_view role;   // what it is to the run: "the coordinate file"
  std::string_view option; // the option that names it
};

// The first of `files` that `output` names (samefile), or nullptr.
const runfile *writtenover(std::string_view output, std::span<const runfile> files);

} // namespace driver
