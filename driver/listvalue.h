// Numbers given on the command line, converted as the coordinate file's are.
#pragma once

#include <string_view>

namespace driver {

// Reads one real from text as a list-directed read of a one-line record
// does: blanks and what follows the first value are passed over, a repeat
// count such as 2*0.5 gives its value. Returns false when the text holds no
// value (empty, a null value, a slash) or a character that a number cannot
// have; v is then unchanged.
bool listreal(std::string_view text, float &v);

} // namespace driver
