// Neighbour weights and the weighted mean series of one grid point.
#include "smoothing/queensdata.h"

#include <algorithm>
#include <cstddef>

#include "smoothing/pearsn.h"
#include "smoothing/view.h"

namespace smoothing {

namespace {

// Months of grid point 1 searched for the skip marker.
constexpr int skipmonths = 48;
constexpr float skipmark = -10.0f;

} // namespace

void queensdata(const float *mdata, float *avg, int ig, int nmon, int nn, const int *nbr, int iopt,
                int maxyrs, [[maybe_unused]] int maxpts, int maxnbr, float *raw, float *wgt) {
  const table m{mdata, 12 * static_cast<std::ptrdiff_t>(maxyrs)};
  const list<float> av{avg};
  const list<const int> nb{nbr};
  const list<float> wr{raw};
  const list<float> w{wgt};
  // Members past the room of the lists are never touched; the driver ends
  // the run before such a call.
  const int nw = std::clamp(nn, 0, maxnbr);

  // 1. Raw weights.
  float wsum;
  if (iopt == 0) {
    for (int k = 1; k <= nw; ++k) {
      wr(k) = 1.0f;
    }
    wsum = static_cast<float>(nn);
  } else {
    // Leading months marked -10.0 in grid point 1 stay out of every
    // correlation; a month past nmon holds no data.
    int nskip = 0;
    for (int i = 1; i <= std::min(skipmonths, nmon); ++i) {
      if (m(i, 1) == skipmark) {
        ++nskip;
      }
    }
    wsum = 0.0f;
    for (int k = 1; k <= nw; ++k) {
      if (nb(k) == ig) {
        wr(k) = 1.0f;
      } else if (iopt == 1 || iopt == 2) {
        float r, a, b;
        pearsn(m.at(nskip + 1, nb(k)), m.at(nskip + 1, ig), nmon - nskip, r, a, b);
        wr(k) = iopt == 1 ? r : r * r;
      } else {
        // No option gives such a member a weight.
        wr(k) = 0.0f;
      }
      wsum = wr(k) + wsum;
    }
  }

  // 2. Normalise.
  for (int k = 1; k <= nw; ++k) {
    w(k) = wr(k) / wsum;
  }

  // 3. Weighted mean.
  for (int i = 1; i <= nmon; ++i) {
    float acc = 0.0f;
    for (int k = 1; k <= nw; ++k) {
      acc = w(k) * m(i, nb(k)) + acc;
    }
    av(i) = acc;
  }
}

} // namespace smoothing
