// The numbers a data edit descriptor takes when they were not written.
#pragma once

#include <cstdint>

#include "recordio/format_parse.h"

namespace recordio {

constexpr int default_integer_width = 12; // I, B, O, Z
constexpr int default_real_width = 15;    // F, E, D, G, ES, EN, Q
constexpr int default_real_digits = 6;
constexpr int default_exponent_digits = 2;
constexpr int default_logical_width = 2;

// A zero width on input (I0, F0.d) reads as many characters as the item has bytes.
constexpr int zero_width_input = 4;

// The numbers of a real descriptor. Only F keeps a zero width (F0.d, the
// smallest width); E0.d and the others take the defaults.
struct realnumbers {
  int w;
  int d;
  int e;
};

inline realnumbers real_numbers(const fmtitem &desc) {
  int e = desc.e > 0 ? desc.e : default_exponent_digits;
  if (takes_default_width(desc)) {
    return {default_real_width, default_real_digits, e};
  }
  return {desc.w, desc.d == absent ? 0 : desc.d, e};
}

// I, B, O, Z (and G on an integer): the width, 0 for the smallest. A G0 of
// a format text comes here as absent, the default.
inline int integer_width(const fmtitem &desc) {
  return desc.w == absent ? default_integer_width : desc.w;
}

// A (and G on a character item): the width, or the item's length when the
// descriptor takes its default.
inline std::int64_t character_width(const fmtitem &desc, std::int64_t length) {
  return takes_default_width(desc) ? length : desc.w;
}

// I, B, O, Z: the minimum number of digits.
inline int integer_digits(const fmtitem &desc) { return desc.d == absent ? 1 : desc.d; }

} // namespace recordio
