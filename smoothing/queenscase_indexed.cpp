// The indexed queen's case search: the rows' positions looked up, merged in grid point order.
#include "smoothing/queenscase_indexed.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "smoothing/queenscase.h"
#include "smoothing/queensnear.h"
#include "smoothing/queensrows.h"
#include "smoothing/view.h"

namespace smoothing {

namespace {

// Merges the runs, distinct positions that hold disjoint sets of grid
// points, each ascending, in ascending grid index, the centre at its own
// place, until the count passes the list.
void mergeruns(queensrun *runs, int nruns, const queensrows &rows, const table &c, int npts, int ig,
               int &nn, int *nbr, int maxnbr) {
  bool centre = 1 <= ig && ig <= npts;
  while (nn <= maxnbr) {
    queensrun *best = nullptr;
    int jmin = INT_MAX;
    for (queensrun *r = runs; r != runs + nruns; ++r) {
      if (r->lo != r->hi && r->lo->j < jmin) {
        jmin = r->lo->j;
        best = r;
      }
    }
    if (centre && ig <= jmin) {
      // The centre's own coordinates are never tested, even where a row asks
      // for its position.
      queensappend(ig, nn, nbr, maxnbr);
      centre = false;
      if (best != nullptr && jmin == ig) {
        ++best->lo;
      }
      continue;
    }
    if (best == nullptr) {
      break;
    }
    ++best->lo;
    queenstest(rows, c(jmin, 1), c(jmin, 2), jmin, nn, nbr, maxnbr);
  }
}

} // namespace

void queenscase_indexed(const queensindex &index, const float *coord, int npts, int ig, int &nn,
                        int *nbr, int maxpts, int maxnbr, const settings &s) {
  if (index.tolerant != s.tolerant || index.t != tolerance(s)) {
    queenscase(coord, npts, ig, nn, nbr, maxpts, maxnbr, s);
    return;
  }
  const table c{coord, maxpts};
  const queensrows rows = queensbegin(c(ig, 1), c(ig, 2), s, nn, nbr, maxnbr);

  if (rows.near) {
    // Each position asked for may have several near it; each of them, but
    // the centre alone, adds a member, so past maxnbr + 1 of them the list
    // cannot hold the neighbourhood and no more are needed.
    // The runs have room on the stack for lists of the usual length.
    const std::size_t enough = static_cast<std::size_t>(std::max(maxnbr, 0)) + 1;
    constexpr std::size_t onstack = 32;
    queensrun local[onstack];
    std::vector<queensrun> more(enough + 1 > onstack ? enough + 1 : 0);
    queensrun *runs = more.empty() ? local : more.data();
    const std::size_t nruns = gathernear(index, rows, ig, enough, runs);
    mergeruns(runs, static_cast<int>(nruns), rows, c, npts, ig, nn, nbr, maxnbr);
    return;
  }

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
  queensrun runs[maxkeys];
  const queensentry *first = index.entries.data();
  const queensentry *last = first + index.entries.size();
  for (int r = 0; r < nkeys; ++r) {
    const auto [lo, hi] =
        std::equal_range(first, last, queensentry{keys[r], 0},
                         [](const queensentry &p, const queensentry &q) { return p.key < q.key; });
    runs[r] = {lo, hi};
  }
  mergeruns(runs, nkeys, rows, c, npts, ig, nn, nbr, maxnbr);
}

} // namespace smoothing
