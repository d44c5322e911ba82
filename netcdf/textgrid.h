// The netCDF grid of grid points read from a coordinate file: a longitude
// and a latitude axis when the points lie on an evenly spaced grid, a list
// of points otherwise.
#pragma once

#include <cstddef>
#include <vector>

namespace netcdf {

struct textgrid {
  bool gridded = false;
  std::vector<float> lon; // gridded: the axes, ascending; else each point's
  std::vector<float> lat;
  std::vector<std::size_t> cell; // each grid point's cell: j x nlon + i, or its index
  std::size_t rows() const { return gridded ? lat.size() : cell.size(); }
  std::size_t cols() const { return gridded ? lon.size() : 1; }
};

// The grid of npts points (x[k], y[k]): gridded when every coordinate is
// the smallest one plus a whole number of steps d, within t in each
// coordinate, no two points share a cell, and the box of cells holds at
// most four times as many cells as there are points (plus 64); an axis
// value is that of the first point in its row or column, or the smallest
// plus its steps where no point stands.
textgrid gridof(const float *x, const float *y, std::size_t npts, float d, float t);

} // namespace netcdf
