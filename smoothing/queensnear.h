// The positions near those a centre's rows ask for, when positions match
// within a tolerance: found in the index's bands without a scan.
#pragma once

#include <cstddef>

#include "smoothing/queensindex.h"
#include "smoothing/queensrows.h"

namespace smoothing {

// Puts into `runs` the runs of the positions in `index` (built under a
// tolerance) whose coordinates match, within rows.t, a position that one of
// the rows asks for, each position once, and returns their number. Each such
// run but one holding the centre ig alone adds a member to the
// neighbourhood: the search stops once `enough` of them are found, for then
// the list cannot hold it; so `runs` needs room for enough + 1.
std::size_t gathernear(const queensindex &index, const queensrows &rows, int ig, std::size_t enough,
                       queensrun *runs);

} // namespace smoothing
