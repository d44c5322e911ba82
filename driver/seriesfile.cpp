// Writing the smoothed series file: each grid point's stamped header line, then its year records.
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
  // Whole years only: a span whose months wrapped leaves a part year, which
  // is not written.
  for (std::int64_t m = 1; m + 11 <= nmon; m += 12) {
    // Years wrap as 32-bit integers do.
    iyear = static_cast<std::int32_t>(static_cast<std::uint32_t>(iyr1) +
                                      static_cast<std::uint32_t>(m / 12));
    for (std::size_t j = 0; j < 12; ++j) {
      record[j + 1] = recordio::item(series[m - 1 + static_cast<std::int64_t>(j)]);
    }
    recordio::iowrite(iunit, fmt, record, false);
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
