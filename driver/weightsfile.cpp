// The weights CSV file: one row per neighbourhood member, floats in their shortest exact form.
#include "driver/weightsfile.h"

#include <array>
#include <charconv>

#include "recordio/statements.h"

namespace driver {

namespace {

// The unit of the weights file; unit 10 holds the output file meanwhile.
constexpr int unit = 11;

void writerow(const char *text, std::size_t len) {
  const std::array row{recordio::item(text, static_cast<int>(len))};
  recordio::iowrite(unit, "(a)", row, false);
}

// A row put together field by field: two indices and two floats of at most
// 15 characters each always fit.
struct csvrow {
  char text[64];
  std::size_t len = 0;
  template <class T> void add(T v) {
    if (len > 0 && len < sizeof text) text[len++] = ',';
    len = static_cast<std::size_t>(std::to_chars(text + len, text + sizeof text, v).ptr - text);
  }
};

} // namespace

void weightsopen(std::string_view name) {
  recordio::ioopen(unit, name, "UNKNOWN", false);
  constexpr std::string_view header = "point,member,raw,normalized";
  writerow(header.data(), header.size());
}

void weightsrows(int ig, int nn, const int *nbr, const float *raw, const float *wgt) {
  for (int k = 0; k < nn; ++k) {
    csvrow row;
    row.add(ig);
    row.add(nbr[k]);
    row.add(raw[k]);
    row.add(wgt[k]);
    writerow(row.text, row.len);
  }
}

void weightsclose() { recordio::ioclose(unit); }

} // namespace driver
