#include "driver/seriesfile.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "recordio/statements.h"

namespace driver {

void mondat(const float *series, int nmon, int iyr1, int /*maxyrs*/, int iunit,
            std::string_view fmt) {
  if (nmon < 1) return;
  std::int32_t iyear = 0;
  std::array<recordio::ioitem, 13> record{recordio::item(iyear)};
  for (std::int64_t m = 1; m <= nmon; m += 12) {
    // Years wrap as 32-bit integers do.
    iyear = static_cast<std::int32_t>(static_cast<std::uint32_t>(iyr1) +
                                      static_cast<std::uint32_t>(m / 12));
    const auto months = static_cast<std::size_t>(std::min<std::int64_t>(12, nmon - m + 1));
    for (std::size_t j = 0; j < months; ++j) {
      record[j + 1] = recordio::item(series[m - 1 + static_cast<std::int64_t>(j)]);
    }
    recordio::iowrite(iunit, fmt, std::span(record.data(), months + 1), false);
  }
}

void stamplabel(char *header, int iopt) {
  static constexpr std::string_view labels[] = {
      "Queens Case noWgt Avg", "Queens Case r Wgt Avg", "Queens Case r*r Wgt Avg"};
  if (iopt < 0 || iopt > 2) return;
  const std::string_view label = labels[iopt];
  std::memcpy(header + 89 - label.size(), label.data(), label.size());
}

} // namespace driver
