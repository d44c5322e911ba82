// Weights and weighted means: one centre's correlations member by member and
// side by side, and every centre of a 15000-point grid (150 x 100) over 150
// years, as a run calls queensdata, under each weighting option.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "smoothing/pearsn.h"
#include "smoothing/queenscase_indexed.h"
#include "smoothing/queensdata.h"
#include "smoothing/queensindex.h"

namespace {

using smoothing::pearsn;
using smoothing::pearsn_many;

// Also the stride of grid::nbr: centre ig's list starts at (ig - 1) * maxnbr, so centre 3's starts
// at 18.
constexpr int maxnbr = 9;

// The fixed seed gives the same series on every run with a given standard library, so timings are
// taken on the same data.
std::vector<float> randomseries(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> d(10.0f, 5.0f);
  std::vector<float> v(n);
  for (float &x : v) {
    x = d(gen);
  }
  return v;
}

// Eight members and a centre, of nmon months each.
struct members {
  int nmon;
  std::vector<float> z; // 9 series, one after the other
  // These point into z, so a copied object would still refer to the original's storage; the
  // benchmarks build theirs in place.
  const float *x[8];
  const float *y;

  // Series l starts at l * n: for n = 120, x[7] starts at 840 and y at 960, and z ends at 1080.
  explicit members(int n) : nmon(n), z(randomseries(9 * static_cast<std::size_t>(n), 1)) {
    for (int l = 0; l < 8; ++l) {
      x[l] = z.data() + static_cast<std::ptrdiff_t>(l) * n;
    }
    y = z.data() + static_cast<std::ptrdiff_t>(8) * n;
  }
};

void pearsn_each(benchmark::State &state) {
  const members g(static_cast<int>(state.range(0)));
  float r[8], a[8], b[8];
  for (auto _ : state) {
    for (int l = 0; l < 8; ++l) {
      pearsn(g.x[l], g.y, g.nmon, r[l], a[l], b[l]);
    }
    // Marks the results as used, so the compiler cannot drop the calls.
    benchmark::DoNotOptimize(r);
  }
}

// Same seed and lengths as pearsn_each, so the two times compare directly. Eight series fill
// exactly one block of lanes in pearsn_many.
void pearsn_together(benchmark::State &state) {
  const members g(static_cast<int>(state.range(0)));
  float r[8], a[8], b[8];
  for (auto _ : state) {
    pearsn_many(g.x, 8, g.y, g.nmon, r, a, b);
    benchmark::DoNotOptimize(r);
  }
}

// A complete grid with random series and every centre's neighbourhood.
struct grid {
  static constexpr int nx = 150, ny = 100, maxyrs = 150, nmon = 12 * maxyrs;
  static constexpr int npts = nx * ny;
  // 1800 months at 15000 points make 27 million floats, about 108 MB.
  std::vector<float> mdata = randomseries(static_cast<std::size_t>(nmon) * npts, 2);
  std::vector<int> nn = std::vector<int>(npts);
  std::vector<int> nbr = std::vector<int>(static_cast<std::size_t>(maxnbr) * npts);

  grid() {
    std::vector<float> coord(2 * static_cast<std::size_t>(npts));
    // x varies fastest: j = 151 is column 1 of row 1, at (0.75, 30.75).
    for (int j = 0; j < npts; ++j) {
      coord[static_cast<std::size_t>(j)] = 0.25f + 0.5f * static_cast<float>(j % nx);
      coord[static_cast<std::size_t>(npts + j)] = 30.25f + 0.5f * static_cast<float>(j / nx);
    }
    smoothing::queensindex index;
    smoothing::queensindexbuild(index, coord.data(), npts, npts);
    // Centres count from 1 and the vectors from 0, hence ig - 1. The index must be built before
    // this loop and is not needed after it.
    for (int ig = 1; ig <= npts; ++ig) {
      smoothing::queenscase_indexed(index, coord.data(), npts, ig,
                                    nn[static_cast<std::size_t>(ig - 1)],
                                    &nbr[static_cast<std::size_t>(ig - 1) * maxnbr], npts, maxnbr);
    }
  }
};

void queensdata_run(benchmark::State &state, bool anomalies) {
  // Built once, on the first call, and shared by every variant and iopt, so its cost stays out of
  // the timed loop.
  static const grid g;
  const int iopt = static_cast<int>(state.range(0));
  smoothing::settings s;
  s.anomalies = anomalies;
  std::vector<float> avg(grid::nmon);
  float raw[maxnbr], wgt[maxnbr];
  for (auto _ : state) {
    // One iteration covers all 15000 centres, so the reported time is that of a whole grid, with
    // avg, raw and wgt reused throughout.
    for (int ig = 1; ig <= grid::npts; ++ig) {
      const auto at = static_cast<std::size_t>(ig - 1);
      smoothing::queensdata(g.mdata.data(), avg.data(), ig, grid::nmon, g.nn[at],
                            &g.nbr[at * maxnbr], iopt, grid::maxyrs, grid::npts, maxnbr, raw, wgt,
                            s);
      benchmark::DoNotOptimize(avg.data());
    }
  }
}

// Ten and 150 years of months; the longer matches grid::nmon.
BENCHMARK(pearsn_each)->Arg(120)->Arg(1800)->Unit(benchmark::kMicrosecond);
BENCHMARK(pearsn_together)->Arg(120)->Arg(1800)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(queensdata_run, plain, false)
    ->ArgName("iopt")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
// Correlations of anomalies, each calendar month's mean taken out.
BENCHMARK_CAPTURE(queensdata_run, anomalies, true)
    ->ArgName("iopt")
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

} // namespace
