// Sizing the grid store: the points; header lines and series on zeroed pages touched as read.
#include "driver/gridstore.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace driver {

zeroedbytes::~zeroedbytes() {
  if (bytes != nullptr) ::munmap(bytes, count);
}

void zeroedbytes::reserve(std::size_t n) {
  if (bytes != nullptr) ::munmap(bytes, count);
  bytes = nullptr;
  count = 0;
  if (n == 0) return;
  void *p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  bytes = p;
  count = n;
}

void zeroedbytes::giveback(int k, int parts) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t pages = (count + page - 1) / page;
  const std::size_t from = pages * static_cast<std::size_t>(k) / static_cast<std::size_t>(parts);
  const std::size_t to = pages * static_cast<std::size_t>(k + 1) / static_cast<std::size_t>(parts);
  if (bytes != nullptr && to > from) {
    ::madvise(static_cast<char *>(bytes) + from * page, std::min(count, to * page) - from * page,
              MADV_DONTNEED);
  }
}

void zeroedbytes::populate(std::size_t from, std::size_t to) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  from = from / page * page;
  to = std::min(count, (std::min(to, count) + page - 1) / page * page);
  if (bytes != nullptr && to > from) {
    ::madvise(static_cast<char *>(bytes) + from, to - from, MADV_POPULATE_WRITE);
  }
}

void size_points(gridstore &g, const std::vector<float> &x, const std::vector<float> &y) {
  g.npts = static_cast<int>(x.size());
  g.ptcap = g.npts;
  auto cap = static_cast<std::size_t>(g.ptcap);
  g.coord.assign(2 * cap, 0.0f);
  std::copy(x.begin(), x.end(), g.coord.begin());
  std::copy(y.begin(), y.end(), g.coord.begin() + static_cast<std::ptrdiff_t>(cap));
  // Each header line is blanked when it is read.
  if (cap > SIZE_MAX / headerlen) throw std::bad_alloc();
  g.header.reserve(cap * headerlen);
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
}

} // namespace driver
