// A command-line number read by the list-directed decoding, the text its one record.
#include "driver/listvalue.h"

#include <array>
#include <bit>
#include <cstdint>

#include "recordio/editapart.h"
#include "recordio/iocodes.h"

namespace driver {

namespace {

// The text is the only record: a value sought past it is not there.
int norecord(void *, recordio::record &) { return recordio::err_end_of_file; }

} // namespace

bool listreal(std::string_view text, float &v) {
  recordio::record rec;
  recordio::record_begin_input(rec, text);
  // A null value or a slash leaves the item as it was: a NaN of a payload
  // that no conversion gives marks it unread.
  constexpr std::uint32_t unread = 0x7fa5a5a5u;
  float got = std::bit_cast<float>(unread);
  const std::array items{recordio::item(got)};
  if (recordio::listread(rec, items, norecord, nullptr) != 0 ||
      std::bit_cast<std::uint32_t>(got) == unread) {
    return false;
  }
  v = got;
  return true;
}

} // namespace driver
