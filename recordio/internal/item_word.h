// An item's 4 bytes taken as one 32-bit word, for descriptors of another kind.
#pragma once

#include <cstdint>
#include <cstring>

#include "recordio/item.h"

namespace recordio {

// Integers and reals are words; a character field is one only when it has
// exactly 4 characters. Any other item under a numeric descriptor is the
// error "Variable type or size does not match edit descriptor".
inline bool is_word(const ioitem &it) { return it.kind != itemkind::character || it.len == 4; }

inline std::uint32_t load_word(const ioitem &it) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, it.addr, sizeof bits);
  return bits;
}

inline void store_word(const ioitem &it, std::uint32_t bits) {
  std::memcpy(it.addr, &bits, sizeof bits);
}

} // namespace recordio
