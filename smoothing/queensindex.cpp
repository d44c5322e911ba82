// Building the position index: grid points keyed by their coordinates, in numeric order.
#include "smoothing/queensindex.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "smoothing/view.h"

namespace smoothing {

namespace {

// The bits of v, either zero as +0.0, turned so that unsigned order is the
// numeric order: negative values reversed below the positive ones.
std::uint32_t orderedbits(float v) {
  const std::uint32_t u = v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v);
  return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
}

} // namespace

std::uint64_t queenskey(float x, float y) {
  return (std::uint64_t{orderedbits(y)} << 32) | orderedbits(x);
}

void queensindexbuild(queensindex &index, const float *coord, int npts, int maxpts) {
  const table c{coord, maxpts};
  index.entries.clear();
  index.xlo = 0.0f;
  index.xhi = -1.0f;
  if (npts > 0) {
    index.entries.reserve(static_cast<std::size_t>(npts));
  }
  for (int j = 1; j <= npts; ++j) {
    const float x = c(j, 1);
    const float y = c(j, 2);
    if (!std::isnan(x) && !std::isnan(y)) {
      index.entries.push_back({queenskey(x, y), j});
      index.xlo = index.entries.size() == 1 ? x : std::min(index.xlo, x);
      index.xhi = index.entries.size() == 1 ? x : std::max(index.xhi, x);
    }
  }
  // A grid listed row by row, x fastest, is in key order already, and within
  // a key the grid indices ascend as they were entered.
  auto bykey = [](const queensentry &p, const queensentry &q) { return p.key < q.key; };
  if (!std::is_sorted(index.entries.begin(), index.entries.end(), bykey)) {
    std::sort(index.entries.begin(), index.entries.end(),
              [](const queensentry &p, const queensentry &q) {
                return p.key != q.key ? p.key < q.key : p.j < q.j;
              });
  }
}

} // namespace smoothing
