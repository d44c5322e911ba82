// The positions near those a centre's rows ask for, when positions match
// within a tolerance: found in the index's bands without a scan.
#pragma once

#include <cstddef>
#include <vector>

#include "smoothing/queensindex.h"
#include "smoothing/queensrows.h"

namespace smoothing {

// The index entries at one position, consumed from the front.
struct nearrun {
  const queensnearentry *lo;
  const queensnearentry *hi;
};

// Adds to `runs` the runs of the positions in `index` (built under a
// tolerance) whose coordinates match, within rows.t, a position that one of
// the rows asks for, each position once. Each such run but one holding the
// centre ig alone adds a member to the neighbourhood: the search stops once
// `enough` of them are found, for then the list cannot hold it.
void gathernear(const queensindex &index, const queensrows &rows, int ig, std::size_t enough,
                std::vector<nearrun> &runs);

} // namespace smoothing
