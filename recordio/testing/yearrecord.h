// For the tests and benchmarks of the record I/O: the items of one year
// record of a monthly data file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "recordio/item.h"

namespace recordio_test {

// A year and twelve monthly values, as the data files hold them.
struct yearrecord {
  std::int32_t year = 0;
  std::array<float, 12> v{};
  std::array<recordio::ioitem, 13> items() {
    std::array<recordio::ioitem, 13> list{recordio::item(year)};
    for (std::size_t j = 0; j < 12; ++j) list[j + 1] = recordio::item(v[j]);
    return list;
  }
};

} // namespace recordio_test
