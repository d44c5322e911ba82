// Writing the smoothed series file: each grid point's stamped header line, then its year records.
#include "driver/seriesfile.h"

#include <array>
#include <cstring>
#include <span>

#include "recordio/editapart.h"
#include "recordio/statements.h"

namespace driver {

void mondat(const float *series, int nmon, int iyr1, int /*maxyrs*/, int iunit,
            std::string_view fmt) {
  eachyear(series, nmon, iyr1, [&](std::span<const recordio::ioitem> record) {
    recordio::iowrite(iunit, fmt, record, false);
    // Zero keeps eachyear walking, so the walk ends only after the last whole year.
    return 0;
  });
}

int yearrecordlength(std::string_view fmt, std::int64_t &longest) {
  recordio::fmtprog prog;
  if (int code = recordio::parseformat(fmt, prog)) return code;
  std::int32_t iyear = 0;
  float values[12] = {};
  // Laid out as eachyear hands a record to its callback, the year and then twelve reals; zeros
  // serve because the length sought does not depend on the values.
  std::array<recordio::ioitem, 13> record{recordio::item(iyear)};
  for (std::size_t j = 0; j < 12; ++j) record[j + 1] = recordio::item(values[j]);
  return recordio::outputlength(prog, record, longest);
}

void stamplabel(char *header, int iopt) {
  static constexpr std::string_view labels[] = {
      "Queens Case noWgt Avg", "Queens Case r Wgt Avg", "Queens Case r*r Wgt Avg"};
  if (iopt < 0 || iopt > 2) return;
  const std::string_view label = labels[iopt];
  // The label is right-aligned to end at column 89: the 23 characters of option 2 start at offset
  // 66, column 67. No terminating NUL is copied.
  std::memcpy(header + 89 - label.size(), label.data(), label.size());
}

} // namespace driver
