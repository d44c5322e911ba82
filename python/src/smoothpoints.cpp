// Every grid point of a grid smoothed in memory: the indexed neighbour
// search and the weights and mean, shared among threads.
#include "python/src/smoothpoints.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <omp.h>
#include <vector>

#include "smoothing/queenscase.h"
#include "smoothing/queenscase_indexed.h"
#include "smoothing/queensdata.h"
#include "smoothing/queensindex.h"

namespace pyqueens {

overfull smoothpoints(const float *values, int npts, int nmon, const float *lon, const float *lat,
                      int iopt, const smoothing::settings &s, int threads, float *avg,
                      const pointweights &w, const interruptcheck &stop) {
  // The coordinate table, column by column: the first coordinates, then
  // the second.
  const auto n = static_cast<std::size_t>(npts);
  std::vector<float> coord(2 * n);
  std::copy_n(lon, n, coord.begin());
  std::copy_n(lat, n, coord.begin() + static_cast<std::ptrdiff_t>(n));
  smoothing::queensindex index;
  smoothing::queensindexbuild(index, coord.data(), npts, npts, s);

  const int maxyrs = nmon / 12;
  int firstover = std::numeric_limits<int>::max();
  std::atomic<bool> nomemory{false};
  interruptpoll poll(stop);
  // Grid points take different times (their members, missing months), so
  // they are handed out in small runs.
#pragma omp parallel for schedule(dynamic, 64) num_threads(threads)
  for (int ig = 1; ig <= npts; ++ig) {
    if (poll.stopped()) continue;
    int nn = 0;
    int nbr[maxnbr];
    smoothing::queenscase_indexed(index, coord.data(), npts, ig, nn, nbr, npts, maxnbr, s);
    if (nn > maxnbr) {
#pragma omp critical(pyqueens_overfull)
      firstover = std::min(firstover, ig);
      continue;
    }
    float raw[maxnbr];
    float wgt[maxnbr];
    const std::size_t row = static_cast<std::size_t>(ig - 1);
    // The weights take scratch memory under some options; an exception may
    // not leave the parallel region, so its failure is handed on after it.
    try {
      smoothing::queensdata(values, avg + row * static_cast<std::size_t>(nmon), ig, nmon, nn, nbr,
                            iopt, maxyrs, npts, maxnbr, raw, wgt, s);
    } catch (const std::bad_alloc &) {
      nomemory.store(true, std::memory_order_relaxed);
      continue;
    }
    if (w.members != nullptr) {
      constexpr float none = std::numeric_limits<float>::quiet_NaN();
      for (int k = 0; k < maxnbr; ++k) {
        const std::size_t at = row * maxnbr + static_cast<std::size_t>(k);
        w.members[at] = k < nn ? nbr[k] - 1 : -1;
        w.raw[at] = k < nn ? raw[k] : none;
        w.normalized[at] = k < nn ? wgt[k] : none;
      }
    }
  }
  poll.settle();
  if (nomemory.load()) throw std::bad_alloc();
  if (firstover == std::numeric_limits<int>::max()) return {};
  // The search stopped counting past the list: the report gives the whole count.
  return {firstover,
          static_cast<int>(smoothing::queenscount(coord.data(), npts, firstover, npts, s))};
}

} // namespace pyqueens
