// Filling a character field with blanks before it is read into.
#pragma once

namespace driver {

// s  out  every one of its n characters set to a blank.
void blank(char *s, int n);

} // namespace driver
