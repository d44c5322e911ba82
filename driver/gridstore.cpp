// Sizing the grid store: the points, and series in zeroed pages touched only as records fill them.
#include "driver/gridstore.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <sys/mman.h>

namespace driver {

zeroedfloats::~zeroedfloats() {
  if (values != nullptr) ::munmap(values, count * sizeof(float));
}

void zeroedfloats::reserve(std::size_t n) {
  if (values != nullptr) ::munmap(values, count * sizeof(float));
  values = nullptr;
  count = 0;
  if (n == 0) return;
  if (n > std::numeric_limits<std::size_t>::max() / sizeof(float)) throw std::bad_alloc();
  void *p = ::mmap(nullptr, n * sizeof(float), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  values = static_cast<float *>(p);
  count = n;
}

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
  // A column holds nmon months, rounded up to whole years: nmon is not a
  // multiple of 12 when the year arithmetic has wrapped.
  const std::int64_t months = std::max(g.nmon, 0);
  g.yrcap = static_cast<int>((months + 11) / 12);
  auto column = static_cast<std::size_t>(12) * static_cast<std::size_t>(g.yrcap);
  auto cap = static_cast<std::size_t>(g.ptcap);
  if (cap != 0 && column > std::numeric_limits<std::size_t>::max() / cap) throw std::bad_alloc();
  g.mdata.reserve(column * cap);
  g.avg.reserve(column);
}

} // namespace driver
