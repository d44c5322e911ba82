// The indexed queen's case search: the rows' positions looked up, merged in grid point order.
#include "smoothing/queenscase_indexed.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "smoothing/queensrows.h"
#include "smoothing/view.h"

namespace smoothing {

namespace {

// The index entries at one position, consumed from the front.
struct run {
  const queensentry *lo;
  const queensentry *hi;
};

} // namespace

void queenscase_indexed(const queensindex &index, const float *coord, int npts, int ig, int &nn,
                        int *nbr, int maxpts, int maxnbr) {
  queenscase_indexed(index, coord, npts, ig, nn, nbr, maxpts, maxnbr, settings{});
}

void queenscase_indexed(const queensindex &index, const float *coord, int npts, int ig, int &nn,
                        int *nbr, int maxpts, int maxnbr, const settings &s) {
  const table c{coord, maxpts};
  const queensrows rows = queensbegin(c(ig, 1), c(ig, 2), s, nn, nbr, maxnbr);

  // The distinct positions the rows ask for, across the date line too;
  // several rows name one position when the spacing does not shift the
  // centre. A NaN position matches nothing, and neither does one whose X no
  // grid point has (most of those across the date line).
  constexpr int maxkeys = 2 * nrows;
  std::uint64_t keys[maxkeys];
  int nkeys = 0;
  auto ask = [&](float x, float y) {
    if (std::isnan(x) || std::isnan(y) || x < index.xlo || x > index.xhi) {
      return;
    }
    const std::uint64_t key = queenskey(x, y);
    if (std::find(keys, keys + nkeys, key) == keys + nkeys) {
      keys[nkeys++] = key;
    }
  };
  for (int row = 0; row < nrows; ++row) {
    ask(rows.x[row], rows.y[row]);
    ask(rows.xw[row], rows.y[row]);
  }

  // Distinct positions hold disjoint sets of grid points, each ascending.
  run runs[maxkeys];
  const queensentry *first = index.entries.data();
  const queensentry *last = first + index.entries.size();
  for (int r = 0; r < nkeys; ++r) {
    const auto [lo, hi] = std::equal_range(
        first, last, queensentry{keys[r], 0},
        [](const queensentry &p, const queensentry &q) { return p.key < q.key; });
    runs[r] = {lo, hi};
  }

  // Merge the runs in ascending grid index, the centre at its own place.
  bool centre = 1 <= ig && ig <= npts;
  for (;;) {
    int best = -1;
    int jmin = INT_MAX;
    for (int r = 0; r < nkeys; ++r) {
      if (runs[r].lo != runs[r].hi && runs[r].lo->j < jmin) {
        jmin = runs[r].lo->j;
        best = r;
      }
    }
    if (centre && ig <= jmin) {
      // The centre's own coordinates are never tested, even where a row asks
      // for its position.
      queensappend(ig, nn, nbr, maxnbr);
      centre = false;
      if (best >= 0 && jmin == ig) {
        ++runs[best].lo;
      }
      continue;
    }
    if (best < 0) {
      break;
    }
    ++runs[best].lo;
    queenstest(rows, c(jmin, 1), c(jmin, 2), jmin, nn, nbr, maxnbr);
  }
}

} // namespace smoothing
