// libFuzzer target: a format text through the parser, the scan and the
// editing, as the statements run it. The input is the format text on its
// first line and the lines of a data file after it; the data are read under
// the format and the values read are written back under it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recordio/editapart.h"
#include "recordio/statements.h"
#include "tests/support/files.h"

namespace {

using namespace recordio;

// What a statement may be asked to do here: positions, widths and unrolled
// repeats within these keep a run to milliseconds and megabytes; larger ones
// only ask for memory, which is not what this target looks for.
constexpr int max_number = 256;
constexpr long max_unrolled = 20000;

bool within_bounds(const fmtprog &prog) {
  std::vector<long> repeat{1};
  long unrolled = 0;
  for (const fmtitem &it : prog.items) {
    for (int v : {it.w, it.d, it.e, it.n < 0 ? -it.n : it.n}) {
      if (v > max_number) return false;
    }
    if (it.r > max_number) return false;
    unrolled += repeat.back() * it.r;
    if (unrolled > max_unrolled) return false;
    if (it.op == fmtop::group) repeat.push_back(repeat.back() * it.r);
    if (it.op == fmtop::groupend && repeat.size() > 1) repeat.pop_back();
  }
  return true;
}

// The data file, in a folder of its own, removed when the fuzzer ends.
const std::string &datafile() {
  static const testsupport::tempdir folder("queens-format-fuzz");
  static const std::string path = folder.file("data");
  return path;
}

constexpr int inunit = 11;
constexpr int outunit = 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::size_t lf = input.find('\n');
  const std::string_view fmt = input.substr(0, lf);
  const std::string_view lines = lf == std::string_view::npos ? "" : input.substr(lf + 1);

  fmtprog prog;
  if (parseformat(fmt, prog) != 0) {
    const std::array<ioitem, 0> none{};
    iowrite(outunit, fmt, none, true); // the statement's error branch, on a unit not connected
    return 0;
  }
  if (!within_bounds(prog)) return 0;

  std::int32_t year = 0;
  float v[12] = {};
  char text[20] = {};
  std::array<ioitem, 14> items{item(year)};
  for (std::size_t j = 0; j < 12; ++j) items[j + 1] = item(v[j]);
  items[13] = item(text, sizeof text);

  // The items, and the thirteen words alone, as a year record has them:
  // with a format of data descriptors alone their records are edited whole.
  const std::span<const ioitem> words = std::span<const ioitem>(items).first(13);
  testsupport::writefile(datafile(), lines);
  if (ioopen(inunit, datafile(), "OLD", true) == outcome_done) {
    for (int k = 0; k < 8 && ioread(inunit, fmt, items, true, true) == outcome_done; ++k) {
      ioread(inunit, fmt, words, true, true);
    }
    ioclose(inunit);
  }
  if (ioopen(outunit, "/dev/null", "UNKNOWN", true) == outcome_done) {
    iowrite(outunit, fmt, items, true);
    iowrite(outunit, fmt, words, true);
    year = std::numeric_limits<std::int32_t>::min();
    using lim = std::numeric_limits<float>;
    const float specials[] = {
        lim::quiet_NaN(), -lim::infinity(), lim::max(), lim::denorm_min(), -0.0f, 0.5f,
        -1.0e-10f,        1.0e10f,          123.456f,   -9999.0f,          1.0f,  0.05f};
    for (std::size_t j = 0; j < 12; ++j) v[j] = specials[j];
    iowrite(outunit, fmt, items, true);
    iowrite(outunit, fmt, words, true);
    ioclose(outunit);
  }
  return 0;
}
