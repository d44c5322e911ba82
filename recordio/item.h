// One entry of a statement's item list: an integer, a real or a character field.
#pragma once

#include <cstdint>

namespace recordio {

// The descriptor that edits an item is chosen by its position in the format
// alone; the kind only says how the item's bytes are to be taken.
enum class itemkind : std::uint8_t { integer, real, character };

struct ioitem {
  itemkind kind;
  void *addr; // std::int32_t, float, or the first of len characters
  int len;    // bytes: 4 for integers and reals, the length of a character field
};

inline ioitem item(std::int32_t &v) { return {itemkind::integer, &v, 4}; }
inline ioitem item(float &v) { return {itemkind::real, &v, 4}; }
inline ioitem item(char *s, int n) { return {itemkind::character, s, n}; }

// Items of a write are never stored through.
inline ioitem item(const std::int32_t &v) {
  return {itemkind::integer, const_cast<std::int32_t *>(&v), 4};
}
inline ioitem item(const float &v) { return {itemkind::real, const_cast<float *>(&v), 4}; }
inline ioitem item(const char *s, int n) {
  return {itemkind::character, const_cast<char *>(s), n};
}

} // namespace recordio
