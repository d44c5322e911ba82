// Applying a data edit descriptor to one item: fields in, fields out.
#pragma once

#include <cstdint>
#include <span>

#include "recordio/format_parse.h"
#include "recordio/internal/record_edit.h"
#include "recordio/internal/wordlanes.h"
#include "recordio/item.h"

namespace recordio {

// Input: cuts the descriptor's field from the record at its position,
// converts it and stores it in the item; the position moves past the field
// (or past the comma that ended it). Returns 0, or an error code; on error
// the item keeps its old value.
int editin(record &rec, const fmtitem &desc, const ioitem &item);

// Input: the columns of the field that editin cuts for `item` under `desc`
// when the record is long enough and holds no comma in it; 0 for a
// descriptor that reads no field (Q, positioning, control).
std::int64_t input_width(const fmtitem &desc, const ioitem &item);

// Output: edits the item into a field at the record's position. Returns 0
// or an error code (a field too narrow is not an error: it is asterisks).
int editout(record &rec, const fmtitem &desc, const ioitem &item);

// Output by the editing rules alone, without the shortcuts that editout takes
// for common fields; those must write the same characters, and tests compare.
int editout_full(record &rec, const fmtitem &desc, const ioitem &item);

// A record of word fields: a statement's walk that is data descriptors alone,
// one per item and no record end among them (no position or control item, no
// string), each field of 1 to 8 columns. Its fields lie one after another
// from the record's start, each edited as one 64-bit word.
struct wordfield {
  fmtitem desc;        // the field's descriptor
  std::int64_t at = 0; // its first position
};

// Whether a descriptor takes word fields: on input I and the real
// descriptors but G (each item's value is then the word decoders' when the
// field is a usual one); on output I and F (each field then takes exactly w
// columns, whatever the value).
bool word_input(const fmtitem &desc);
bool word_output(const fmtitem &desc);

// Input of a record of word fields (the runs of four in `lanes` taken at
// once) at the start of a record that holds them all: true when every field was a usual one
// (decode_word.h), with each item given the value editin gives it and the position after the last
// field. False when a field was no usual one, or an item no word: the items before it have their
// values, and the position is where it was, for editin to read the record from its start.
bool editin_words(record &rec, std::span<const wordfield> fields, const wordlanes &lanes,
                  std::span<const ioitem> items);

// Output of a record of word fields (the runs of four in `lanes` taken at
// once) into an empty record, every item a word: the characters editout writes, each field stored
// as one word or, for a value the word forms do not take, by editout. False, with nothing written,
// when the record's buffer lacks a word's room past the last field or an item is no word.
bool editout_words(record &rec, std::span<const wordfield> fields, const wordlanes &lanes,
                   std::span<const ioitem> items);

} // namespace recordio
