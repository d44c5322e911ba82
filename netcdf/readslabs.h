// Reading a variable's monthly values into the columns of the grid store,
// a slab of whole chunks (or of whole rows of a contiguous variable) at a
// time, never one grid point at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>
#include <optional>

#include "netcdf/inputgrid.h"

namespace netcdf {

class ncfile;

// The bytes of stored values one slab holds at most, unless one chunk is larger.
constexpr std::size_t slabbytes = std::size_t{16} << 20;

// The slabs that reading variable g goes by lie on a grid of lines this
// far apart along each of g's dimensions, from index 0. A chunked
// variable's are one chunk apart along time and latitude, and along
// longitude the whole axis apart (whole chunks of it when that is more than
// slabbytes); a contiguous variable's slab is as many indices of its
// outermost dimension as slabbytes hold, the others whole.
std::vector<std::size_t> slabshape(const inputgrid &g, std::size_t months);

// Reads time steps [step0, step0 + months) of variable g of f, decoded, into
// the columns of `out`: grid point p (latitude index j, longitude index i
// in the file's order: p = j x nlon + i) has its months at out + p x ld,
// month 1 first. Missing values (and values equal to `alsomissing`) become
// v. `done` is called after each slab with the months of grid points read
// so far, out of all; when it returns false the reading stops. Returns the
// number of missing values. Throws a failure naming the file, the variable
// and the months that could not be read.
std::size_t readmonths(const ncfile &f, const inputgrid &g, std::size_t step0, std::size_t months,
                       float *out, std::size_t ld, float v, std::optional<float> alsomissing,
                       const std::function<bool(std::size_t, std::size_t)> &done);

} // namespace netcdf
