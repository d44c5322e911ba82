// The weights CSV file: one row per neighbourhood member, floats in their shortest exact form.
#include "driver/weightsfile.h"

#include <array>

#include "recordio/statements.h"

namespace driver {

namespace {

void writerow(const char *text, std::size_t len) {
  const std::array row{recordio::item(text, static_cast<int>(len))};
  recordio::iowrite(weightsunit, "(a)", row, false);
}

} // namespace

void weightsopen(std::string_view name) {
  recordio::ioopen(weightsunit, name, "UNKNOWN", false);
  constexpr std::string_view header = "point,member,raw,normalized";
  writerow(header.data(), header.size());
}

void weightsrows(int ig, int nn, const int *nbr, const float *raw, const float *wgt) {
  eachweightsrow(ig, nn, nbr, raw, wgt, [](const csvrow &row) {
    writerow(row.text, row.len);
    return 0;
  });
}

void weightsclose() { recordio::ioclose(weightsunit); }

} // namespace driver
