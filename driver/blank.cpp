// Blanking a character field, so that a short read leaves blanks after what it read.
#include "driver/blank.h"

#include <cstring>

namespace driver {

void blank(char *s, int n) {
  if (n > 0) std::memset(s, ' ', static_cast<std::size_t>(n));
}

} // namespace driver
