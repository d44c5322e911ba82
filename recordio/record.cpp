// The record buffer: positions, stores and peeks, and the position items.
#include "recordio/internal/record_edit.h"

#include <algorithm>

namespace recordio {

namespace {

// Output buffers grow by this much at a time.
constexpr std::size_t growth = 8192;

void reserve_to(record &rec, std::int64_t end) {
  auto need = static_cast<std::size_t>(end);
  if (need > rec.buf.size()) {
    // Rounds up to whole steps of growth, so a need of 8193 gives 16384. The buffer never shrinks
    // here.
    rec.buf.resize((need + growth - 1) / growth * growth, ' ');
  }
}

// Blanks from the record's end up to the position, when a move left a gap.
void fill_gap(record &rec) {
  // The gap may still hold characters of an earlier record, because starting a record doesn't
  // clear the buffer. With len 4 and pos 10, positions 4 to 9 become blanks and len becomes 10.
  if (rec.pos > rec.len) {
    reserve_to(rec, rec.pos);
    std::fill(rec.buf.begin() + rec.len, rec.buf.begin() + rec.pos, ' ');
    rec.len = rec.pos;
  }
}

} // namespace

// The modes are left alone, since they must outlast the record.
void record_begin_output(record &rec) {
  rec.pos = 0;
  rec.len = 0;
  rec.input = false;
}

void record_begin_input(record &rec, std::string_view line) {
  reserve_to(rec, static_cast<std::int64_t>(line.size()));
  std::copy(line.begin(), line.end(), rec.buf.begin());
  rec.pos = 0;
  rec.len = static_cast<std::int64_t>(line.size());
  rec.input = true;
}

char *record_claim_grown(record &rec, std::int64_t count) {
  // Checked before anything changes: a far tab can't make the gap fill grow the buffer, and a
  // throw leaves the record as it was.
  if (rec.pos + count > max_record_length) throw recordtoolong{};
  fill_gap(rec);
  reserve_to(rec, rec.pos + count);
  char *at = rec.buf.data() + rec.pos;
  rec.pos += count;
  // After a move left, overwriting must not shorten the record.
  rec.len = std::max(rec.len, rec.pos);
  return at;
}

void record_put(record &rec, std::string_view chars) {
  if (chars.empty()) return;
  std::copy(chars.begin(), chars.end(), record_claim(rec, static_cast<std::int64_t>(chars.size())));
}

void record_put_blanks(record &rec, std::int64_t count) {
  if (count <= 0) return;
  std::fill_n(record_claim(rec, count), count, ' ');
}

// Clipped to what is left, without moving the position: pos 3, len 5 and w 10 give two characters.
std::string_view record_peek(const record &rec, std::int64_t w) {
  if (w <= 0 || rec.pos >= rec.len) return {};
  auto n = std::min(w, rec.len - rec.pos);
  return std::string_view(rec.buf).substr(static_cast<std::size_t>(rec.pos),
                                          static_cast<std::size_t>(n));
}

std::int64_t record_left(const record &rec) { return std::max<std::int64_t>(0, rec.len - rec.pos); }

void record_tab(record &rec, std::int64_t column) {
  rec.pos = std::max<std::int64_t>(column - 1, 0);
}

void record_tab_left(record &rec, std::int64_t count) {
  rec.pos = std::max<std::int64_t>(rec.pos - count, 0);
}

// May pass len; only a later write turns the gap into blanks.
void record_tab_right(record &rec, std::int64_t count) { rec.pos += count; }

} // namespace recordio
