// Queen's case neighbour search through a position index: the same result
// as queenscase, without a scan of every grid point.
#pragma once

#include "smoothing/queensindex.h"
#include "smoothing/settings.h"

namespace smoothing {

// index   in   built by queensindexbuild from this coord, npts and maxpts.
// The other arguments, and nn and nbr on exit, are exactly those of
// queenscase, the overflow rule included: nn counts every match, only the
// first maxnbr are stored, the list is never written past.
// The grid points at the positions the eight rows ask for are looked up in
// the index and put, in ascending grid index order, through the same row
// test as the plain scan, so each is appended as many times as there.
void queenscase_indexed(const queensindex &index, const float *coord, int npts, int ig, int &nn,
                        int *nbr, int maxpts, int maxnbr);

// The same search on the grid that s describes, with exactly the result of
// queenscase under s: the positions across the date line are looked up too.
void queenscase_indexed(const queensindex &index, const float *coord, int npts, int ig, int &nn,
                        int *nbr, int maxpts, int maxnbr, const settings &s);

} // namespace smoothing
