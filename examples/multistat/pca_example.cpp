// Principal components of station climate data: the correlations of the
// variables from cross, then pca with its report on standard output.
//
// The data file holds the number of observations n and of variables m, then
// n rows of m values: here the mean annual temperature (degrees C), annual
// precipitation (mm), elevation (100 m) and latitude (degrees N) of ten
// stations.
//
//   pca_example stations.dat
#include <cstdio>
#include <fstream>
#include <vector>

#include "multistat/multistat.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pca_example datafile\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  int n = 0;
  int m = 0;
  if (!(in >> n >> m) || n < 1 || m < 1) {
    std::fprintf(stderr, "pca_example: %s: no counts n m at the start\n", argv[1]);
    return 1;
  }

  // The data matrix by columns: observation i of variable j at x[i + j n].
  const auto un = static_cast<std::size_t>(n);
  const auto um = static_cast<std::size_t>(m);
  std::vector<float> x(un * um);
  for (std::size_t i = 0; i < un; ++i) {
    for (std::size_t j = 0; j < um; ++j) {
      if (!(in >> x[i + j * un])) {
        std::fprintf(stderr, "pca_example: %s: observation %zu is incomplete\n", argv[1], i + 1);
        return 1;
      }
    }
  }

  std::vector<float> xbar(um);
  std::vector<float> sd(um);
  std::vector<float> corr(um * um);
  multistat::cross(x.data(), n, m, xbar.data(), sd.data(), corr.data(), 0, n, m);

  std::vector<float> d(um);
  std::vector<float> e(um);
  int order = m;
  multistat::pca(corr.data(), d.data(), e.data(), order, m, 1, 6);
  return order == m ? 0 : 1;
}
