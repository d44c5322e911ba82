// An index of the grid points by their coordinates, for a neighbour search
// that does not scan every grid point for every centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "smoothing/settings.h"

namespace smoothing {

// One grid point under the key of its position: queenskey for exact
// matching; columnkey, in its band, for matching within a tolerance.
struct queensentry {
  std::uint64_t key;
  int j; // grid index
};

// The index entries at one position, consumed from the front.
struct queensrun {
  const queensentry *lo;
  const queensentry *hi;
};

// A band of second coordinates (bandof) that holds grid points, and where
// its entries begin.
struct queensband {
  std::int64_t band;
  std::size_t first;
};

// The grid points indexed for the rule of matching of the settings they
// were built under. For exact matching, `entries`, sorted by queenskey and
// by grid index within a key: the points at one position stand together.
// For matching within a tolerance T, `near`, sorted by band, columnkey and
// grid index, and `bands`, where each band's entries begin, ascending, with
// the end of the last one after it: the bands, 4T wide, are those of the
// second coordinate, so the points whose second coordinate lies within T of
// a value stand in at most a few bands, ordered there by first coordinate.
// Points that can match nothing (a NaN coordinate; under a tolerance an
// infinite one too) are left out.
struct queensindex {
  std::vector<queensentry> entries;
  std::vector<queensentry> near;
  std::vector<queensband> bands;
  // The range of the first coordinates indexed: a position outside it holds
  // no grid point and needs no look-up (empty: xlo > xhi).
  float xlo = 0.0f;
  float xhi = -1.0f;
  // The rule the index was built for.
  bool tolerant = false;
  float t = 0.0f;
};

// The bits of v, either zero as +0.0, turned so that unsigned order is the
// numeric order of values other than NaN.
std::uint32_t orderedbits(float v);

// The key of position (x, y): y in the high half, x in the low, each as its
// bit pattern with -0.0 folded onto +0.0 and turned to sort in numeric order.
// For coordinates other than NaN equal keys mean equal positions in the IEEE
// sense, and keys ascend as the rows of a grid, x fastest, are listed.
std::uint64_t queenskey(float x, float y);

// The same with x in the high half: within a band, keys ascend with x.
std::uint64_t columnkey(float x, float y);

// The band of a second coordinate y under tolerance t: floor(y / 4t) while
// that is below 2^61 in magnitude, and past those, where a float's spacing
// is far wider than t, a band of its own for every value. Never decreases
// as y grows, and -0.0 shares +0.0's band.
std::int64_t bandof(float y, float t);

// coord   in   maxpts x 2 table, column by column, as for queenscase.
// npts    in   number of grid points; rows 1 to npts are indexed.
// maxpts  in   row capacity (leading dimension) of coord.
// index   out  the index of rows 1 to npts under the matching rule of s;
//              its storage is reused.
void queensindexbuild(queensindex &index, const float *coord, int npts, int maxpts,
                      const settings &s = {});

} // namespace smoothing
