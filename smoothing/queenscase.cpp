// The plain queen's case search: every grid point tested against the centre's rows.
#include "smoothing/queenscase.h"

#include "smoothing/queensrows.h"
#include "smoothing/view.h"

namespace smoothing {

void queenscase(const float *coord, int npts, int ig, int &nn, int *nbr, int maxpts, int maxnbr,
                const settings &s) {
  const table c{coord, maxpts};
  const queensrows rows = queensbegin(c(ig, 1), c(ig, 2), s, nn, nbr, maxnbr);

  // The centre is listed through its index; its coordinates are not tested.
  for (int j = 1; j <= npts && nn <= maxnbr; ++j) {
    if (j == ig) {
      queensappend(j, nn, nbr, maxnbr);
    } else {
      queenstest(rows, c(j, 1), c(j, 2), j, nn, nbr, maxnbr);
    }
  }
}

std::int64_t queenscount(const float *coord, int npts, int ig, int maxpts, const settings &s) {
  const table c{coord, maxpts};
  const queensrows rows = queensshift(c(ig, 1), c(ig, 2), s);
  std::int64_t count = 0;
  for (int j = 1; j <= npts; ++j) {
    count += j == ig ? 1 : queensmatches(rows, c(j, 1), c(j, 2));
  }
  return count;
}

} // namespace smoothing
