// Neighbour search on complete grids: the plain scan and the indexed search,
// per centre and for a whole run, at 15000 points (150 x 100) and on a
// global 0.5 degree grid (720 x 360 = 259200 points).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "smoothing/queenscase.h"
#include "smoothing/queenscase_indexed.h"
#include "smoothing/queensindex.h"
#include "smoothing/settings.h"

namespace {

using smoothing::queenscase;
using smoothing::queenscase_indexed;
using smoothing::queensindex;
using smoothing::queensindexbuild;

constexpr int maxnbr = 9;

// Cell centres, x varying fastest, as a gridded coordinate file lists them.
struct grid {
  int npts;
  std::vector<float> coord; // npts x 2, column by column

  grid(int nx, int ny, float x0, float y0)
      : npts(nx * ny), coord(2 * static_cast<std::size_t>(nx * ny)) {
    std::size_t j = 0;
    for (int iy = 0; iy < ny; ++iy) {
      for (int ix = 0; ix < nx; ++ix, ++j) {
        coord[j] = x0 + 0.5f * static_cast<float>(ix);
        coord[static_cast<std::size_t>(npts) + j] = y0 + 0.5f * static_cast<float>(iy);
      }
    }
  }
};

grid make(const benchmark::State &state) {
  const int nx = static_cast<int>(state.range(0));
  const int ny = static_cast<int>(state.range(1));
  return nx == 720 ? grid(nx, ny, -179.75f, -89.75f) : grid(nx, ny, 0.25f, 30.25f);
}

// Centres taken in a stride across the grid, so that a short measurement
// still samples all of it.
int nextcentre(int ig, int npts) { return (ig - 1 + 7919) % npts + 1; }

// search(ig, nn, nbr) on one centre per iteration.
template <class Search> void percentre(benchmark::State &state, const grid &g, Search search) {
  int nn = 0;
  int nbr[maxnbr];
  int ig = 1;
  for (auto _ : state) {
    search(ig, nn, nbr);
    benchmark::DoNotOptimize(nbr);
    benchmark::DoNotOptimize(nn);
    ig = nextcentre(ig, g.npts);
  }
  state.counters["run_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) / static_cast<double>(g.npts),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void plain_percentre(benchmark::State &state) {
  const grid g = make(state);
  percentre(state, g, [&g](int ig, int &nn, int *nbr) {
    queenscase(g.coord.data(), g.npts, ig, nn, nbr, g.npts, maxnbr);
  });
}

void indexed_percentre(benchmark::State &state) {
  const grid g = make(state);
  queensindex index;
  queensindexbuild(index, g.coord.data(), g.npts, g.npts);
  percentre(state, g, [&g, &index](int ig, int &nn, int *nbr) {
    queenscase_indexed(index, g.coord.data(), g.npts, ig, nn, nbr, g.npts, maxnbr);
  });
}

void index_build(benchmark::State &state) {
  const grid g = make(state);
  queensindex index;
  for (auto _ : state) {
    queensindexbuild(index, g.coord.data(), g.npts, g.npts);
    benchmark::DoNotOptimize(index.entries.data());
  }
}

// Every centre in index order, as the main program calls it, index included;
// on the global grid the wrap finds the neighbours across the date line.
void indexed_run(benchmark::State &state, const smoothing::settings &s) {
  const grid g = make(state);
  queensindex index;
  int nn = 0;
  int nbr[maxnbr];
  for (auto _ : state) {
    queensindexbuild(index, g.coord.data(), g.npts, g.npts, s);
    for (int ig = 1; ig <= g.npts; ++ig) {
      queenscase_indexed(index, g.coord.data(), g.npts, ig, nn, nbr, g.npts, maxnbr, s);
      benchmark::DoNotOptimize(nbr);
      benchmark::DoNotOptimize(nn);
    }
  }
}

void plain_run(benchmark::State &state) {
  const grid g = make(state);
  int nn = 0;
  int nbr[maxnbr];
  for (auto _ : state) {
    for (int ig = 1; ig <= g.npts; ++ig) {
      queenscase(g.coord.data(), g.npts, ig, nn, nbr, g.npts, maxnbr);
      benchmark::DoNotOptimize(nbr);
      benchmark::DoNotOptimize(nn);
    }
  }
}

// The per-centre counter run_s is the whole run extrapolated: npts centres
// at the measured time each.
BENCHMARK(plain_percentre)->Args({150, 100})->Args({720, 360})->Unit(benchmark::kMicrosecond);
BENCHMARK(indexed_percentre)->Args({150, 100})->Args({720, 360})->Unit(benchmark::kMicrosecond);
BENCHMARK(index_build)->Args({150, 100})->Args({720, 360})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(indexed_run, plain, smoothing::settings{})
    ->Args({150, 100})
    ->Args({720, 360})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(indexed_run, wrap, smoothing::settings{0.5f, true, {}})
    ->Args({150, 100})
    ->Args({720, 360})
    ->Unit(benchmark::kMillisecond);
// Positions matched within spacing / 1000, as --spacing asks.
smoothing::settings within(bool wrap) {
  smoothing::settings s{0.5f, wrap, {}};
  s.tolerant = true;
  return s;
}
BENCHMARK_CAPTURE(indexed_run, within, within(false))
    ->Args({150, 100})
    ->Args({720, 360})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(indexed_run, within_wrap, within(true))
    ->Args({150, 100})
    ->Args({720, 360})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(plain_run)->Args({150, 100})->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
