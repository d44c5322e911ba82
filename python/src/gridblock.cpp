// A block of a latitude and longitude grid gathered into the table of its
// grid points in the grid's order, smoothed, and scattered back.
#include "python/src/gridblock.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace pyqueens {

namespace {

// Cells moved together between the layouts: a run of a row's columns at
// each month, so that both sides are read and written by whole cache lines.
constexpr std::int64_t tile = 64;

} // namespace

overfull smoothblock(const gridview &block, const gridorder &order, const float *first,
                     const float *lat, const float *lon, int iopt, const smoothing::settings &s,
                     int threads, float *out, const interruptcheck &stop) {
  const std::int64_t extra = first != nullptr ? 1 : 0;
  const std::int64_t ncols = order.ncols;
  const std::int64_t npts = order.nrows * ncols + extra;
  const std::int64_t nt = block.nt;
  // Filled below, on the threads that use them, before they are read.
  std::unique_ptr<float[]> table(new float[static_cast<std::size_t>(npts * nt)]);
  std::unique_ptr<float[]> avg(new float[static_cast<std::size_t>(npts * nt)]);
  std::unique_ptr<float[]> x(new float[static_cast<std::size_t>(npts)]);
  std::unique_ptr<float[]> y(new float[static_cast<std::size_t>(npts)]);
  float *xs = x.get();
  float *ys = y.get();
  if (first != nullptr) {
    std::copy_n(first, nt, table.get());
    xs[0] = ys[0] = std::numeric_limits<float>::quiet_NaN();
  }

  interruptpoll gathering(stop);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (std::int64_t i = 0; i < order.nrows; ++i) {
    if (gathering.stopped()) continue;
    const float *row = block.v + order.rowpick[i] * block.sy;
    float *series = table.get() + (extra + i * ncols) * nt;
    for (std::int64_t c0 = 0; c0 < ncols; c0 += tile) {
      const std::int64_t c1 = std::min(c0 + tile, ncols);
      for (std::int64_t t = 0; t < nt; ++t) {
        const float *month = row + t * block.st;
        for (std::int64_t c = c0; c < c1; ++c) {
          series[c * nt + t] = month[order.colpick[c] * block.sx];
        }
      }
    }
    for (std::int64_t c = 0; c < ncols; ++c) {
      xs[extra + i * ncols + c] = lon[c];
      ys[extra + i * ncols + c] = lat[i];
    }
  }

  gathering.settle();
  const overfull over =
      smoothpoints(table.get(), static_cast<int>(npts), static_cast<int>(nt), x.get(), y.get(),
                   iopt, s, threads, avg.get(), {nullptr, nullptr, nullptr}, stop);
  if (over.ig != 0) return over;

  const std::int64_t plane = block.ny * block.nx;
  interruptpoll scattering(stop);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (std::int64_t yy = 0; yy < block.ny; ++yy) {
    if (scattering.stopped()) continue;
    const float *rowseries = avg.get() + (extra + order.rowback[yy] * ncols) * nt;
    for (std::int64_t x0 = 0; x0 < block.nx; x0 += tile) {
      const std::int64_t x1 = std::min(x0 + tile, block.nx);
      for (std::int64_t t = 0; t < nt; ++t) {
        float *month = out + t * plane + yy * block.nx;
        for (std::int64_t xx = x0; xx < x1; ++xx) {
          month[xx] = rowseries[order.colback[xx] * nt + t];
        }
      }
    }
  }
  scattering.settle();
  return {};
}

} // namespace pyqueens
