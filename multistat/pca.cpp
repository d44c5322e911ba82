// Principal components of a symmetric matrix, with the component report.
#include <cstddef>
#include <vector>

#include "multistat/multistat.h"
#include "multistat/view.h"
#include "recordio/statements.h"
#include "recordio/item.h"

namespace multistat {

void pca(float *zp, float *dp, float *e, int &n, int nm, int iprint, int iunit) {
  htdql(n, nm, dp, e, zp);
  gmas(zp, n, n, nm);
  if (!(iprint > 0)) return;

  const vecview d{dp};
  const matview z{zp, nm};

  float t = 0.0f;
  for (int i = 1; i <= n; ++i) t = t + d(i);

  recordio::iowrite(iunit, "(/4x,'order   eigenvalue   variance   cumulative')", {}, false);
  float s = 0.0f;
  for (int i = 1; i <= n; ++i) {
    const float v = d(i) / t;
    s = s + v;
    const recordio::ioitem items[] = {recordio::item(i), recordio::item(d(i)), recordio::item(v),
                                      recordio::item(s)};
    recordio::iowrite(iunit, "(i8,f13.4,f11.4,f12.4)", items, false);
  }

  recordio::iowrite(iunit, "(/4x,'column eigenvectors')", {}, false);
  // One item list for all rows: the row number, then row j of z.
  std::vector<recordio::ioitem> items(static_cast<std::size_t>(n) + 1);
  for (int j = 1; j <= n; ++j) {
    items[0] = recordio::item(j);
    for (int k = 1; k <= n; ++k) items[static_cast<std::size_t>(k)] = recordio::item(z(j, k));
    recordio::iowrite(iunit, "(4x,i4,10f8.3/(8x,10f8.3))", items, false);
  }
}

} // namespace multistat
