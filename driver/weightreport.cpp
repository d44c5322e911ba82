// The weight report on the console: the banner and two lines per grid point.
#include "driver/weightreport.h"

#include "recordio/statements.h"

namespace driver {

namespace {

int writeline(int format, std::span<const recordio::ioitem> items) {
  recordio::iowrite(recordio::star, reportformats[format], items, false);
  return 0;
}

} // namespace

void weightbanner(int iopt) { eachbannerline(iopt, writeline); }

void weightlines(int ig, int nn, const float *raw, const float *wgt) {
  eachweightline(ig, nn, raw, wgt, writeline);
}

} // namespace driver
