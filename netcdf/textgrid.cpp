// Laying the points of a coordinate file on an evenly spaced grid, when they lie on one.
#include "netcdf/textgrid.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace netcdf {

namespace {

// Each value's step number from the smallest, when every value is on a step.
std::optional<std::vector<std::size_t>> steps(const float *v, std::size_t n, float d, float t,
                                              std::size_t &count, float &least) {
  // Needs n of at least 1 and finite values, both of which gridof checks before it calls.
  least = *std::min_element(v, v + n);
  std::vector<std::size_t> k(n);
  std::size_t most = 0;
  const auto dd = static_cast<double>(d);
  for (std::size_t p = 0; p < n; ++p) {
    const double s = std::round((static_cast<double>(v[p]) - static_cast<double>(least)) / dd);
    // Written as a negation so that NaN is refused too; the upper bound keeps the cast to an
    // integer in range.
    if (!(s >= 0.0) || s > 1e9) return std::nullopt;
    const double at = static_cast<double>(least) + s * dd;
    if (!(std::fabs(static_cast<double>(v[p]) - at) <= static_cast<double>(t))) return std::nullopt;
    k[p] = static_cast<std::size_t>(s);
    most = std::max(most, k[p]);
  }
  // Counts the steps from the smallest to the largest value, those without a point included: 0.1
  // and 0.3 at d = 0.1 give 3.
  count = most + 1;
  return k;
}

} // namespace

textgrid gridof(const float *x, const float *y, std::size_t npts, float d, float t) {
  textgrid g;
  // Sets every field anew, so it can be called at any stage, even with cell partly filled.
  auto points = [&] {
    g.gridded = false;
    g.lon.assign(x, x + npts);
    g.lat.assign(y, y + npts);
    g.cell.resize(npts);
    for (std::size_t p = 0; p < npts; ++p) g.cell[p] = p;
    return g;
  };
  if (npts == 0 || !(d > 0.0f) || !std::isfinite(d)) return points();
  for (std::size_t p = 0; p < npts; ++p) {
    if (!std::isfinite(x[p]) || !std::isfinite(y[p])) return points();
  }
  std::size_t nx = 0;
  std::size_t ny = 0;
  float x0 = 0.0f;
  float y0 = 0.0f;
  const auto kx = steps(x, npts, d, t, nx, x0);
  const auto ky = steps(y, npts, d, t, ny, y0);
  if (!kx || !ky) return points();
  // Dividing avoids the overflow that nx * ny could meet, and ny is at least 1. It must come
  // before the allocation below, whose size it bounds.
  if (nx > (4 * npts + 64) / ny) return points();
  std::vector<bool> taken(nx * ny, false);
  g.cell.resize(npts);
  for (std::size_t p = 0; p < npts; ++p) {
    const std::size_t c = (*ky)[p] * nx + (*kx)[p];
    // Two points in one cell cannot both be stored in a grid, so the whole set becomes a list.
    if (taken[c]) return points();
    taken[c] = true;
    g.cell[p] = c;
  }
  g.gridded = true;
  // NAN marks a column or row with no value yet; the coordinates were checked to be finite, so
  // none can be mistaken for it.
  g.lon.assign(nx, NAN);
  g.lat.assign(ny, NAN);
  for (std::size_t p = 0; p < npts; ++p) {
    float &lon = g.lon[(*kx)[p]];
    float &lat = g.lat[(*ky)[p]];
    // The first point in a column gives its value unchanged, so later ones that differ within t do
    // not move it.
    if (std::isnan(lon)) lon = x[p];
    if (std::isnan(lat)) lat = y[p];
  }
  for (std::size_t i = 0; i < nx; ++i) {
    if (std::isnan(g.lon[i])) {
      g.lon[i] = static_cast<float>(static_cast<double>(x0) +
                                    static_cast<double>(i) * static_cast<double>(d));
    }
  }
  for (std::size_t j = 0; j < ny; ++j) {
    if (std::isnan(g.lat[j])) {
      g.lat[j] = static_cast<float>(static_cast<double>(y0) +
                                    static_cast<double>(j) * static_cast<double>(d));
    }
  }
  return g;
}

} // namespace netcdf
