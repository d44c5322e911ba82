// Building the position index: grid points keyed by their coordinates' bits (either zero alike).
#include "smoothing/queensindex.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "smoothing/view.h"

namespace smoothing {

namespace {

std::uint32_t foldedbits(float v) { return v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v); }

} // namespace

std::uint64_t queenskey(float x, float y) {
  return (std::uint64_t{foldedbits(x)} << 32) | foldedbits(y);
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
  std::sort(index.entries.begin(), index.entries.end(),
            [](const queensentry &p, const queensentry &q) {
              return p.key != q.key ? p.key < q.key : p.j < q.j;
            });
}

} // namespace smoothing
