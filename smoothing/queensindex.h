// An index of the grid points by their exact coordinates, for a neighbour
// search that does not scan every grid point for every centre.
#pragma once

#include <cstdint>
#include <vector>

namespace smoothing {

// One grid point under the key of its position.
struct queensentry {
  std::uint64_t key; // position key of coord(j, 1) and coord(j, 2), see queenskey
  int j;             // grid index
};

// The grid points sorted by position key, and by grid index within a key.
// Points with a NaN coordinate equal no position and are left out.
struct queensindex {
  std::vector<queensentry> entries;
  // The range of the first coordinates indexed: a position outside it holds
  // no grid point and needs no look-up (empty: xlo > xhi).
  float xlo = 0.0f;
  float xhi = -1.0f;
};

// The key of position (x, y): y in the high half, x in the low, each as its
// bit pattern with -0.0 folded onto +0.0 and turned to sort in numeric order.
// For coordinates other than NaN equal keys mean equal positions in the IEEE
// sense, and keys ascend as the rows of a grid, x fastest, are listed.
std::uint64_t queenskey(float x, float y);

// coord   in   maxpts x 2 table, column by column, as for queenscase.
// npts    in   number of grid points; rows 1 to npts are indexed.
// maxpts  in   row capacity (leading dimension) of coord.
// index   out  the index of rows 1 to npts; its storage is reused.
void queensindexbuild(queensindex &index, const float *coord, int npts, int maxpts);

} // namespace smoothing
