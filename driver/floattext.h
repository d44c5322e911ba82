// A real written as the messages of the run write one.
#pragma once

#include <charconv>
#include <string>

namespace driver {

// The fewest digits that read back as `v` ("0.5", "1e+20").
inline std::string shortest(float v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

} // namespace driver
