// Input editing: cutting a descriptor's field from the record and storing its value.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "recordio/internal/decode.h"
#include "recordio/internal/edit.h"
#include "recordio/internal/edit_defaults.h"
#include "recordio/internal/item_word.h"
#include "recordio/internal/wordlanes.h"
#include "recordio/iocodes.h"

namespace recordio {

namespace {

// The field of a numeric descriptor: the next w characters or what is left
// of the record; a comma ends it early and is passed.
std::string_view numeric_field(record &rec, std::int64_t w) {
  std::string_view field = record_peek(rec, w);
  std::size_t n = 0; // fields are short: a loop rather than a call to memchr
  while (n < field.size() && field[n] != ',') ++n;
  rec.pos += static_cast<std::int64_t>(n + (n < field.size()));
  return field.substr(0, n);
}

// The field of w = 1 to 8 characters from position `at` as a field word,
// for a record whose buffer holds 8 bytes at least and whose length the
// field does not pass.
std::uint64_t field_word(const record &rec, std::int64_t at, std::int64_t w) {
  constexpr auto size = static_cast<std::int64_t>(word_field);
  const std::int64_t end = at + w;
  const std::int64_t from = std::max<std::int64_t>(end - size, 0);
  std::uint64_t word = 0;
  std::memcpy(&word, rec.buf.data() + from, word_field);
  word <<= 8 * (from + size - end);
  const std::uint64_t field = ~std::uint64_t{0} << (8 * (size - w));
  return (word & field) | (0x2020202020202020 & ~field);
}

// The field of `w` characters at the position as a field word (decode.h),
// when it has at most word_field characters and lies whole in the record:
// the 8 bytes of the buffer that end with it (or the buffer's first 8,
// moved up, for a field that ends sooner), the bytes before the field made
// blanks. A comma in the field makes it no usual field, so the word path
// leaves it to numeric_field.
bool whole_field_word(const record &rec, std::int64_t w, std::uint64_t &word) {
  const std::int64_t end = rec.pos + w;
  if (w < 1 || w > static_cast<std::int64_t>(word_field) || end > rec.len ||
      rec.buf.size() < word_field) {
    return false;
  }
  word = field_word(rec, rec.pos, w);
  return true;
}

// The columns of a numeric field of width w, 0 being the smallest width.
std::int64_t numeric_width(int w) { return w == 0 ? zero_width_input : w; }

int read_integer(record &rec, const fmtitem &desc, const ioitem &it, int base) {
  if (!is_word(it)) return err_type_mismatch;
  const std::int64_t w = numeric_width(integer_width(desc));
  std::uint64_t word = 0;
  std::int32_t quick = 0;
  if (base == 10 && whole_field_word(rec, w, word) && decode_word_integer(word, quick)) {
    rec.pos += w;
    store_word(it, static_cast<std::uint32_t>(quick));
    return io_ok;
  }
  std::string_view field = numeric_field(rec, w);
  std::int32_t v = 0;
  int code = decode_integer(field, base, rec.modes.blankzero, v);
  if (code == io_ok) store_word(it, static_cast<std::uint32_t>(v));
  return code;
}

int read_real(record &rec, const fmtitem &desc, const ioitem &it) {
  if (!is_word(it)) return err_type_mismatch;
  realnumbers num = real_numbers(desc);
  const std::int64_t w = numeric_width(num.w);
  float v = 0.0f;
  std::uint64_t word = 0;
  if (whole_field_word(rec, w, word) && decode_word_real(word, num.d, rec.modes.scale, v)) {
    rec.pos += w;
    store_word(it, std::bit_cast<std::uint32_t>(v));
    return io_ok;
  }
  std::string_view field = numeric_field(rec, w);
  int code = decode_real(field, num.d, rec.modes.scale, rec.modes.blankzero, v);
  if (code == io_ok) store_word(it, std::bit_cast<std::uint32_t>(v));
  return code;
}

// A: the item takes the rightmost n characters of a wider field, or the w
// characters of a narrower one followed by blanks; characters missing at the
// end of the record are blanks.
int read_chars(record &rec, const fmtitem &desc, const ioitem &it) {
  std::int64_t n = it.len;
  std::int64_t w = character_width(desc, n);
  std::string_view field = record_peek(rec, w);
  rec.pos += static_cast<std::int64_t>(field.size());
  auto *out = static_cast<char *>(it.addr);
  auto have = static_cast<std::int64_t>(field.size());
  std::int64_t from = w >= n ? w - n : 0; // offset in the blank-padded field
  std::int64_t take = std::min({have - from, n, w});
  if (take > 0) std::copy_n(field.data() + from, take, out);
  std::fill(out + std::max<std::int64_t>(take, 0), out + n, ' ');
  return io_ok;
}

// L: after blanks and one optional point, T or t is true; never an error.
int read_logical(record &rec, const fmtitem &desc, const ioitem &it) {
  if (!is_word(it)) return err_type_mismatch;
  int w = desc.w == absent ? default_logical_width : desc.w;
  std::string_view field = record_peek(rec, w);
  rec.pos += static_cast<std::int64_t>(field.size());
  std::size_t p = 0;
  while (p < field.size() && (field[p] == ' ' || field[p] == '\t')) ++p;
  if (p < field.size() && field[p] == '.') ++p;
  bool truth = p < field.size() && (field[p] == 'T' || field[p] == 't');
  store_word(it, truth ? 1u : 0u);
  return io_ok;
}

// Bare Q: the characters left in the record; nothing is consumed.
int read_count(const record &rec, const ioitem &it) {
  if (!is_word(it)) return err_type_mismatch;
  std::int64_t left = std::min<std::int64_t>(record_left(rec), std::numeric_limits<std::int32_t>::max());
  store_word(it, static_cast<std::uint32_t>(left));
  return io_ok;
}

} // namespace

std::int64_t input_width(const fmtitem &desc, const ioitem &it) {
  auto integer = [&desc] { return numeric_width(integer_width(desc)); };
  auto real = [&desc] { return numeric_width(real_numbers(desc).w); };
  switch (desc.op) {
  case fmtop::I:
  case fmtop::B:
  case fmtop::O:
  case fmtop::Z: return integer();
  case fmtop::F:
  case fmtop::E:
  case fmtop::D:
  case fmtop::ES:
  case fmtop::EN:
  case fmtop::Qreal: return real();
  case fmtop::G:
    if (it.kind == itemkind::integer) return integer();
    if (it.kind == itemkind::character) return character_width(desc, it.len);
    return real();
  case fmtop::L: return desc.w == absent ? default_logical_width : desc.w;
  case fmtop::A: return character_width(desc, it.len);
  default: return 0;
  }
}

bool word_input(const fmtitem &desc) {
  switch (desc.op) {
  case fmtop::I:
  case fmtop::F:
  case fmtop::E:
  case fmtop::D:
  case fmtop::ES:
  case fmtop::EN:
  case fmtop::Qreal: return desc.w >= 1 && desc.w <= static_cast<int>(word_field);
  default: return false;
  }
}

bool editin_words(record &rec, std::span<const wordfield> fields, const wordlanes &lanes,
                  std::span<const ioitem> items) {
  const wordfield &last = fields.back();
  const std::int64_t end = last.at + last.desc.w;
  if (rec.pos != 0 || end > rec.len || rec.buf.size() < word_field) return false;
  if (!std::all_of(items.begin(), items.end(), [](const ioitem &it) { return is_word(it); })) {
    return false;
  }
  // The runs of four reals at once when their words need no scale factor.
  auto run = rec.modes.scale == 0 ? lanes.reads.begin() : lanes.reads.end();
  for (std::size_t j = 0; j < fields.size(); ++j) {
    if (run != lanes.reads.end() && *run == j) {
      ++run;
      if (readlanes(lanes, j, rec.buf.data(), &items[j])) {
        j += 3;
        continue;
      }
    }
    const fmtitem &desc = fields[j].desc;
    const ioitem &it = items[j];
    // read_integer's and read_real's word paths.
    const std::uint64_t word = field_word(rec, fields[j].at, desc.w);
    if (desc.op == fmtop::I) {
      std::int32_t v = 0;
      if (!decode_word_integer(word, v)) return false;
      store_word(it, static_cast<std::uint32_t>(v));
    } else {
      float v = 0.0f;
      const int d = desc.d == absent ? 0 : desc.d;
      if (!decode_word_real(word, d, rec.modes.scale, v)) return false;
      store_word(it, std::bit_cast<std::uint32_t>(v));
    }
  }
  rec.pos = end;
  return true;
}

int editin(record &rec, const fmtitem &desc, const ioitem &it) {
  switch (desc.op) {
  case fmtop::I: return read_integer(rec, desc, it, 10);
  case fmtop::B: return read_integer(rec, desc, it, 2);
  case fmtop::O: return read_integer(rec, desc, it, 8);
  case fmtop::Z: return read_integer(rec, desc, it, 16);
  case fmtop::F:
  case fmtop::E:
  case fmtop::D:
  case fmtop::ES:
  case fmtop::EN:
  case fmtop::Qreal: return read_real(rec, desc, it);
  case fmtop::G:
    if (it.kind == itemkind::integer) return read_integer(rec, desc, it, 10);
    if (it.kind == itemkind::character) return read_chars(rec, desc, it);
    return read_real(rec, desc, it);
  case fmtop::L: return read_logical(rec, desc, it);
  case fmtop::A: return read_chars(rec, desc, it);
  case fmtop::Qcount: return read_count(rec, it);
  default: return io_ok; // position and control items are the scan's
  }
}

} // namespace recordio
