#include "smoothing/queensdata.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "recordio/statements.h"
#include "recordio/item.h"
#include "smoothing/pearsn.h"
#include "smoothing/view.h"

namespace smoothing {

namespace {

// Room of the weight list and of the weight lines' nine f8.3 fields.
constexpr int maxwgt = 9;

// The weight list: wgt(k) weighs grid point nbr(k). It outlives each call.
float wgtlist[maxwgt];

// Months of grid point 1 searched for the skip marker.
constexpr int skipmonths = 48;
constexpr float skipmark = -10.0f;

constexpr std::string_view optionformat[] = {
    "(/1x,'Weighting option: ',i1,'  equal weighting - arithmetic mean')",
    "(/1x,'Weighting option: ',i1,'  by simple correlation with center')",
    "(/1x,'Weighting option: ',i1,'  by correlation squared with center')",
};
constexpr std::string_view headingformat =
    "(1x,' Grid  Npts  Weights (raw and normalized to sum to one)')";
constexpr std::string_view rawformat = "(/1x,2i5,9f8.3)";
constexpr std::string_view normformat = "(1x,2i5,9f8.3)";

void writeweights(std::string_view fmt, const int &ig, const int &nn, int nw) {
  recordio::ioitem items[2 + maxwgt];
  items[0] = recordio::item(ig);
  items[1] = recordio::item(nn);
  for (int k = 0; k < nw; ++k) {
    items[2 + k] = recordio::item(wgtlist[k]);
  }
  recordio::iowrite(recordio::star, fmt, std::span(items, static_cast<std::size_t>(2 + nw)), false);
}

} // namespace

void queensdata(const float *mdata, float *avg, int ig, int nmon, int nn, const int *nbr, int iopt,
                int maxyrs, [[maybe_unused]] int maxpts, int maxnbr) {
  const table m{mdata, 12 * static_cast<std::ptrdiff_t>(maxyrs)};
  const list<float> av{avg};
  const list<const int> nb{nbr};
  const list<float> wgt{wgtlist};
  // Members past the room of nbr or of the weight list are never touched;
  // the driver ends the run before such a call.
  const int nw = std::clamp(nn, 0, std::min(maxnbr, maxwgt));

  // 1. Banner.
  if (ig == 1) {
    if (iopt >= 0 && iopt <= 2) {
      const recordio::ioitem option[] = {recordio::item(iopt)};
      recordio::iowrite(recordio::star, optionformat[iopt], option, false);
    }
    recordio::iowrite(recordio::star, headingformat, {}, false);
  }

  // 2. Raw weights.
  float wsum;
  if (iopt == 0) {
    for (int k = 1; k <= nw; ++k) {
      wgt(k) = 1.0f;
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
        wgt(k) = 1.0f;
      } else if (iopt == 1 || iopt == 2) {
        float r, a, b;
        pearsn(m.at(nskip + 1, nb(k)), m.at(nskip + 1, ig), nmon - nskip, r, a, b);
        wgt(k) = iopt == 1 ? r : r * r;
      } else {
        // No option gives such a member a weight; it gets none rather than
        // whatever an earlier call left in the list.
        wgt(k) = 0.0f;
      }
      wsum = wgt(k) + wsum;
    }
  }
  writeweights(rawformat, ig, nn, nw);

  // 3. Normalise.
  for (int k = 1; k <= nw; ++k) {
    wgt(k) = wgt(k) / wsum;
  }

  // 4. Normalised weights.
  writeweights(normformat, ig, nn, nw);

  // 5. Weighted mean.
  for (int i = 1; i <= nmon; ++i) {
    float acc = 0.0f;
    for (int k = 1; k <= nw; ++k) {
      acc = wgt(k) * m(i, nb(k)) + acc;
    }
    av(i) = acc;
  }
}

} // namespace smoothing
