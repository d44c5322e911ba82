// Queen's case neighbour search through a position index: the same result
// as queenscase, without a scan of every grid point.
#pragma once

#include "smoothing/queensindex.h"
#include "smoothing/settings.h"

namespace smoothing {

// index   in   built by queensindexbuild from this coord, npts and maxpts,
//              under the matching rule of s (the same tolerance); an index
//              built for another rule makes the plain scan answer.
// The other arguments, and nn and nbr on exit, are exactly those of
// queenscase under s, counting included: nn stops at maxnbr + 1. The
// grid points at or near the positions the eight rows ask for (across the
// date line too) are looked up in the index and put, in ascending grid
// index order, through the same row test as the plain scan, so each is
// appended as many times as there. The work is bounded by the members up
// to maxnbr + 1 and the positions looked at, not by the grid's size.
// One difference is left where the list does not fit: when more than
// maxnbr positions near those asked hold grid points, the look-up stops
// there, and the maxnbr stored may then be others than the first.
void queenscase_indexed(const queensindex &index, const float *coord, int npts, int ig, int &nn,
                        int *nbr, int maxpts, int maxnbr, const settings &s = {});

} // namespace smoothing
