// The conversions of numeric input fields, shared by formatted and list-directed input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace recordio {

// `chars` is the field with its leading blanks and tabs still in it.

// Integers in base 2, 8, 10 or 16 (a sign only in base 10), taken modulo 2^32.
int decode_integer(std::string_view chars, int base, bool blankzero, std::int32_t &value);

// Reals: `d` digits of a field without a point are the fraction, and the
// scale factor applies only when there is no exponent.
int decode_real(std::string_view chars, int d, int scale, bool blankzero, float &value);

// decode_real by the full rule alone, without the shortcut that decode_real
// takes for the usual field; it must give the same bits, and tests compare.
int decode_real_full(std::string_view chars, int d, int scale, bool blankzero, float &value);

// Fields of up to eight characters are also decoded as one word, which looks
// at all of them at once instead of branching on each: character j of an
// n-character field stands in byte 8 - n + j, counted from the least
// significant, and the bytes before it are blanks (as when the 8 bytes that
// end with the field are loaded on a little-endian machine and the bytes
// before the field are replaced).
constexpr std::size_t word_field = 8;

// The word of a field of at most word_field characters.
std::uint64_t field_word(std::string_view chars);

// The usual fields in such a word: blanks, an optional sign, a digit, then
// digits only (an integer) or digits with at most one point (a real). Such a
// field has no blank that the blank mode could change, and its value is the
// one decode_integer and decode_real give. Any other field (a comma, an
// exponent, a tab, a blank after the first digit, a point before it)
// returns false and stores nothing, for the full rules to decide.
bool decode_word_integer(std::uint64_t word, std::int32_t &value);
bool decode_word_real(std::uint64_t word, int d, int scale, float &value);

} // namespace recordio
