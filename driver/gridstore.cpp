#include "driver/gridstore.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace driver {

void size_points(gridstore &g, const std::vector<float> &x, const std::vector<float> &y) {
  g.npts = static_cast<int>(x.size());
  g.ptcap = g.npts;
  auto cap = static_cast<std::size_t>(g.ptcap);
  g.coord.assign(2 * cap, 0.0f);
  std::copy(x.begin(), x.end(), g.coord.begin());
  std::copy(y.begin(), y.end(), g.coord.begin() + static_cast<std::ptrdiff_t>(cap));
  g.header.assign(cap * headerlen, ' ');
}

void size_months(gridstore &g) {
  // nmon is taken as the 32-bit value the year arithmetic gives; a span of
  // years whose months do not fit it cannot be stored.
  std::int64_t nyrs = std::int64_t{g.iyr2} - g.iyr1 + 1;
  if (nyrs * 12 > std::numeric_limits<int>::max()) throw std::bad_alloc();
  g.yrcap = static_cast<int>(std::max<std::int64_t>(nyrs, 0));
  auto column = static_cast<std::size_t>(12) * static_cast<std::size_t>(g.yrcap);
  auto cap = static_cast<std::size_t>(g.ptcap);
  if (cap != 0 && column > std::numeric_limits<std::size_t>::max() / sizeof(float) / cap) {
    throw std::bad_alloc();
  }
  g.mdata.assign(column * cap, 0.0f);
  g.avg.assign(column, 0.0f);
}

} // namespace driver
