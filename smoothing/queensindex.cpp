// Building the position index: grid points keyed by their coordinates, in numeric order.
#include "smoothing/queensindex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "smoothing/view.h"

namespace smoothing {

// Negative values reversed below the positive ones.
std::uint32_t orderedbits(float v) {
  const std::uint32_t u = v == 0.0f ? 0u : std::bit_cast<std::uint32_t>(v);
  return (u & 0x80000000u) != 0 ? ~u : u | 0x80000000u;
}

std::uint64_t queenskey(float x, float y) {
  return (std::uint64_t{orderedbits(y)} << 32) | orderedbits(x);
}

std::uint64_t columnkey(float x, float y) {
  return (std::uint64_t{orderedbits(x)} << 32) | orderedbits(y);
}

std::int64_t bandof(float y, float t) {
  constexpr double fine = 0x1p61;
  constexpr std::int64_t past = std::int64_t{1} << 61;
  // A band wider than nothing even for t = 0, whose bands are all past.
  const double width = std::max(4.0 * static_cast<double>(t),
                                std::numeric_limits<double>::denorm_min());
  const double q = static_cast<double>(y) / width;
  if (std::fabs(q) < fine) {
    return static_cast<std::int64_t>(std::floor(q));
  }
  // |y| as its bits ascends with |y|: above every finer band for y > 0,
  // below every one for y < 0.
  const auto magnitude = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(std::fabs(y)));
  return y > 0.0f ? past + magnitude : -past - 1 - magnitude;
}

namespace {

// Sorts the entries by position, and by grid index within a position,
// unless they stand so already: a grid listed row by row, x fastest, does,
// and within a position the grid indices ascend as they were entered.
template <class Entry, class Before> void sortentries(std::vector<Entry> &entries, Before before) {
  if (!std::is_sorted(entries.begin(), entries.end(), before)) {
    std::sort(entries.begin(), entries.end(), [&](const Entry &p, const Entry &q) {
      return before(p, q) || (!before(q, p) && p.j < q.j);
    });
  }
}

} // namespace

void queensindexbuild(queensindex &index, const float *coord, int npts, int maxpts,
                      const settings &s) {
  const table c{coord, maxpts};
  index.entries.clear();
  index.near.clear();
  index.bands.clear();
  index.xlo = 0.0f;
  index.xhi = -1.0f;
  index.tolerant = s.tolerant;
  index.t = tolerance(s);
  // Under a tolerance each point is first put with its band, then the
  // bands are gathered into their directory.
  struct banded {
    std::int64_t band;
    std::uint64_t key;
    int j;
  };
  std::vector<banded> near;
  if (npts > 0) {
    const auto n = static_cast<std::size_t>(npts);
    index.tolerant ? near.reserve(n) : index.entries.reserve(n);
  }
  std::size_t indexed = 0;
  for (int j = 1; j <= npts; ++j) {
    const float x = c(j, 1);
    const float y = c(j, 2);
    const bool matchable = index.tolerant ? std::isfinite(x) && std::isfinite(y)
                                          : !std::isnan(x) && !std::isnan(y);
    if (!matchable) {
      continue;
    }
    if (index.tolerant) {
      near.push_back({bandof(y, index.t), columnkey(x, y), j});
    } else {
      index.entries.push_back({queenskey(x, y), j});
    }
    ++indexed;
    index.xlo = indexed == 1 ? x : std::min(index.xlo, x);
    index.xhi = indexed == 1 ? x : std::max(index.xhi, x);
  }
  sortentries(index.entries,
              [](const queensentry &p, const queensentry &q) { return p.key < q.key; });
  if (!index.tolerant) {
    return;
  }
  sortentries(near, [](const banded &p, const banded &q) {
    return p.band != q.band ? p.band < q.band : p.key < q.key;
  });
  index.near.reserve(near.size());
  for (const banded &e : near) {
    if (index.bands.empty() || index.bands.back().band != e.band) {
      index.bands.push_back({e.band, index.near.size()});
    }
    index.near.push_back({e.key, e.j});
  }
  // The end of the last band.
  index.bands.push_back({std::numeric_limits<std::int64_t>::max(), index.near.size()});
}

} // namespace smoothing
