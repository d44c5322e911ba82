// Records of word fields four fields at a time, with AVX2 where the
// processor has it: each field's constants, worked out once per walk and
// laid out so that those of four fields load as one vector, and the two
// kernels, which give the bits of the word paths field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recordio/item.h"

namespace recordio {

struct wordfield;

// The fields' constants, one entry per field (the arrays are longer by
// three, so that four entries load from any field).
struct wordlanes {
  // Reads: the reals' words (edit_input.cpp's field_word) and their d.
  std::vector<std::int64_t> from;  // the first of the 8 bytes that end with the field
  std::vector<std::int64_t> shift; // the bits they move up by to end with the field
  std::vector<std::int64_t> keep;  // the field's bytes in the word moved up
  std::vector<std::int64_t> d;     // the descriptor's d, which a field without a point takes
  // Writes: F of d = 0 to 7 in w = 1 to 8 columns (edit_output.cpp's fixed_chars).
  std::vector<float> bound;            // 10^(7 - d): fields of the word form lie below
  std::vector<std::int64_t> power;     // 10^d
  std::vector<std::int64_t> point;     // the point's column in the number's 8, 7 - d
  std::vector<std::int64_t> integers;  // the bytes of the integer digits among 8
  std::vector<std::int64_t> pointbyte; // the point at its column
  std::vector<std::int64_t> spare;     // 1 when a value below 1 has a column for its 0
  std::vector<std::int64_t> sparesign; // and so when it has a sign
  std::vector<std::int64_t> width;     // w
  std::vector<std::int64_t> unused;    // the bits of the 8 columns that the field lacks
  std::vector<std::int64_t> at;        // the field's first position
  // The first fields of the runs of four reals that reads take at once, and
  // of four such F fields that writes take at once, ascending.
  std::vector<std::size_t> reads;
  std::vector<std::size_t> writes;
};

// Whether the processor runs the kernels (AVX2).
bool lanesrun();

// The constants of `fields`, and their runs of four (none where the
// processor lacks AVX2).
wordlanes lanesof(const std::vector<wordfield> &fields);

// Fields j to j + 3 of a read, all reals, from the record's characters
// `buf`, without a scale factor: true when every one is a usual field
// (decode_word.h), each of items[0..3] given its value; false, with nothing
// stored, for decode_word_real to decide field by field.
bool readlanes(const wordlanes &lanes, std::size_t j, const char *buf, const ioitem *items);

// Fields j to j + 3 of a write, all F as above, into the record's
// characters from `start` (each field's 8-byte word stored at its position,
// the bytes past the field being the next field's or beyond the record):
// returns a bit for each of the four fields that the word form does not
// take (fixed_digits), for editout to write in its place.
unsigned writelanes(const wordlanes &lanes, std::size_t j, const ioitem *items, char *start);

} // namespace recordio
