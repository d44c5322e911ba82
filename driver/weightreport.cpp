// The weight report on the console: the banner and two lines per grid point.
#include "driver/weightreport.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "recordio/item.h"
#include "recordio/statements.h"

namespace driver {

namespace {

// The weight lines' nine f8.3 fields.
constexpr int maxfields = 9;

constexpr std::string_view optionformat[] = {
    "(/1x,'Weighting option: ',i1,'  equal weighting - arithmetic mean')",
    "(/1x,'Weighting option: ',i1,'  by simple correlation with center')",
    "(/1x,'Weighting option: ',i1,'  by correlation squared with center')",
};
constexpr std::string_view headingformat =
    "(1x,' Grid  Npts  Weights (raw and normalized to sum to one)')";
constexpr std::string_view rawformat = "(/1x,2i5,9f8.3)";
constexpr std::string_view normformat = "(1x,2i5,9f8.3)";

void line(std::string_view fmt, const int &ig, const int &nn, const float *w) {
  const int nw = std::clamp(nn, 0, maxfields);
  recordio::ioitem items[2 + maxfields];
  items[0] = recordio::item(ig);
  items[1] = recordio::item(nn);
  for (int k = 0; k < nw; ++k) {
    items[2 + k] = recordio::item(w[k]);
  }
  recordio::iowrite(recordio::star, fmt, std::span(items, static_cast<std::size_t>(2 + nw)), false);
}

} // namespace

void weightbanner(int iopt) {
  if (iopt >= 0 && iopt <= 2) {
    const recordio::ioitem option[] = {recordio::item(iopt)};
    recordio::iowrite(recordio::star, optionformat[iopt], option, false);
  }
  recordio::iowrite(recordio::star, headingformat, {}, false);
}

void weightlines(int ig, int nn, const float *raw, const float *wgt) {
  line(rawformat, ig, nn, raw);
  line(normformat, ig, nn, wgt);
}

} // namespace driver
