// Principal components of a 2 x 2 correlation matrix, reported on unit 6.
#include <multistat/multistat.h>

int main() {
  float z[] = {2.0f, 1.0f, 0.0f, 2.0f};
  float d[2];
  float e[2];
  int n = 2;
  multistat::pca(z, d, e, n, 2, 1, 6);
  return n == 2 && d[0] == 3.0f && d[1] == 1.0f ? 0 : 1;
}
