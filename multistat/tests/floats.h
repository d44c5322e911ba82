// Test helpers: the bits of a float and its shortest decimal text.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

namespace multistat_test {

inline std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The shortest decimal text that reads back as v.
inline std::string shortest(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

} // namespace multistat_test
