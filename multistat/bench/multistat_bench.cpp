// The eigen decomposition at growing orders, and the one-pass statistics of
// cross on a long data matrix.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

#include "multistat/multistat.h"

namespace {

// A symmetric matrix of order n with entries in [-1, 1], by columns.
std::vector<float> symmetric(int n) {
  const auto un = static_cast<std::size_t>(n);
  // The fixed seed gives the same matrix for a given order on every run.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> a(un * un);
  for (std::size_t j = 0; j < un; ++j) {
    // Starting at the diagonal draws each pair once and stores it on both sides, which makes the
    // matrix exactly symmetric.
    for (std::size_t i = j; i < un; ++i) a[i + j * un] = a[j + i * un] = u(rng);
  }
  return a;
}

void BM_htdql(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<float> a = symmetric(n);
  std::vector<float> z(a.size());
  std::vector<float> d(static_cast<std::size_t>(n));
  std::vector<float> e(static_cast<std::size_t>(n));
  for (auto _ : state) {
    // The matrix and the order are set anew in each pass, so that every decomposition starts from
    // the same input whatever the last call left in z. The copy is part of the measured time.
    z = a;
    int order = n;
    multistat::htdql(order, n, d.data(), e.data(), z.data());
    benchmark::DoNotOptimize(z.data());
  }
  // The order is the size against which the cubic growth is fitted.
  state.SetComplexityN(n);
}
BENCHMARK(BM_htdql)->Arg(10)->Arg(60)->Arg(200)->Arg(500)->Complexity(benchmark::oNCubed);

void BM_cross(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> u(0.0f, 100.0f);
  std::vector<float> x(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
  for (float &v : x) v = u(rng);
  std::vector<float> xbar(static_cast<std::size_t>(m));
  std::vector<float> sd(static_cast<std::size_t>(m));
  std::vector<float> corr(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
  for (auto _ : state) {
    multistat::cross(x.data(), n, m, xbar.data(), sd.data(), corr.data(), 0, n, m);
    benchmark::DoNotOptimize(corr.data());
  }
  // An item is one observation, a row of m values, so rates for 9 and 60 variables count the same
  // 1800 items per pass.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_cross)->Args({1800, 9})->Args({1800, 60});

} // namespace
