// Reading the coordinate file (pairs up to its end) and the monthly data file (header, years).
#include "driver/inputfiles.h"

#include <array>
#include <cstdint>
#include <new>
#include <string_view>

#include "driver/blank.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"

namespace driver {

using recordio::item;

namespace {
constexpr int unit = 10;
}

void readcoords(gridstore &g) {
  // The scratch values keep their contents from one read to the next, so a
  // record that leaves an item without a value repeats the previous one.
  float x = 0.0f;
  float y = 0.0f;
  const std::array items{item(x), item(y)};
  std::vector<float> xs;
  std::vector<float> ys;
  try {
    while (recordio::ioread(unit, recordio::listdirected, items, false, true) !=
           recordio::outcome_end) {
      xs.push_back(x);
      ys.push_back(y);
    }
    size_points(g, xs, ys);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "READ", unit);
  }
}

void readmonthly(gridstore &g) {
  const std::string_view fmt(g.fmt, fmtlen);
  const int nyrs = yearrecords(g.nmon);
  const auto column = static_cast<std::ptrdiff_t>(12) * g.yrcap;
  std::int32_t iyear = 0;
  std::array<recordio::ioitem, 13> record{item(iyear)};
  for (int j = 0; j < 12; ++j) record[static_cast<std::size_t>(j) + 1] = item(g.buf[j]);

  for (int ig = 1; ig <= g.npts; ++ig) {
    char *line = header(g, ig);
    blank(line, headerlen);
    const std::array head{item(line, headerlen)};
    recordio::ioread(unit, "(a)", head, false, false);

    float *series = g.mdata.data() + (ig - 1) * column;
    for (int k = 1; k <= nyrs; ++k) {
      recordio::ioread(unit, fmt, record, false, false);
      for (int j = 0; j < 12; ++j) series[(k - 1) * 12 + j] = g.buf[j];
    }
  }
}

} // namespace driver
