// A year record of a monthly file: the year and its twelve monthly values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "recordio/item.h"

namespace driver {

// The year that record k (from 1) of a grid point's block stands for, the
// first being iyr1: 32-bit arithmetic, wrapping as the years of the data
// files do.
inline std::int32_t yearof(std::int32_t iyr1, std::int64_t k) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(iyr1) +
                                   static_cast<std::uint32_t>(k - 1));
}

// The record as the items of a statement that reads or writes it. They
// point into the record itself, which therefore stays where it was made.
struct yearrecord {
  std::int32_t year = 0;
  float months[12] = {};
  std::array<recordio::ioitem, 13> items;

  yearrecord() {
    items[0] = recordio::item(year);
    for (std::size_t j = 0; j < 12; ++j) items[j + 1] = recordio::item(months[j]);
  }
  yearrecord(const yearrecord &) = delete;
  yearrecord &operator=(const yearrecord &) = delete;
};

} // namespace driver
