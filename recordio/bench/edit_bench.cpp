// Reading and writing one "(i5,12f7.2)" record's 13 fields through editin and editout,
// and the same fields by the editing rules alone, without the shortcuts;
// whole records under the format.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <vector>

#include <benchmark/benchmark.h>

#include "recordio/editapart.h"
#include "recordio/internal/decode.h"
#include "recordio/internal/edit.h"
#include "recordio/testing/editdesc.h"
#include "recordio/testing/yearrecord.h"

namespace recordio {
namespace {

using recordio_test::desc;
using recordio_test::yearrecord;

const fmtitem year_desc = desc(fmtop::I, 5);
const fmtitem month_desc = desc(fmtop::F, 7, 2);

const float months[12] = {-12.25f, -8.5f, -1.75f, 4.5f, 10.25f, 15.5f,
                          18.75f,  17.0f, 12.5f,  6.25f, 0.5f,   -7.75f};

// The records in turn, each read field by field.
void read_records(benchmark::State &state, const std::vector<std::string> &lines) {
  record rec;
  std::int32_t year = 0;
  float value[12];
  std::size_t k = 0;
  for (auto _ : state) {
    record_begin_input(rec, lines[k]);
    k = (k + 1) % lines.size();
    editin(rec, year_desc, item(year));
    for (float &v : value) editin(rec, month_desc, item(v));
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(year);
  }
  state.SetItemsProcessed(state.iterations() * 13);
}

void BM_ReadRecord(benchmark::State &state) {
  std::string line = " 1950";
  for (int m = 10; m < 22; ++m) line += "  " + std::to_string(m) + ".25";
  read_records(state, {line});
}
BENCHMARK(BM_ReadRecord);

// Year records as a monthly data file has them: values between -30 and 30,
// so that fields with and without a sign, with one or two digits before the
// point, follow each other in no order a branch predictor could learn.
std::vector<std::string> mixed_lines() {
  std::mt19937 gen(1851);
  std::uniform_int_distribution<int> hundredths(-3000, 3000);
  std::vector<std::string> lines(4096);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    char text[8];
    std::snprintf(text, sizeof text, "%5d", 1851 + static_cast<int>(k % 150));
    lines[k] = text;
    for (int m = 0; m < 12; ++m) {
      std::snprintf(text, sizeof text, "%7.2f", hundredths(gen) / 100.0);
      lines[k] += text;
    }
  }
  return lines;
}

void BM_ReadMixedRecords(benchmark::State &state) { read_records(state, mixed_lines()); }
BENCHMARK(BM_ReadMixedRecords);

// The same records read and written whole under "(i5,12f7.2)", as the
// statements and the parallel phases do: the walk of the format and the
// editing of its fields, without a file.
void BM_EditInputRecords(benchmark::State &state) {
  const std::vector<std::string> lines = mixed_lines();
  fmtprog prog;
  parseformat("(i5,12f7.2)", prog);
  yearrecord r;
  const auto items = r.items();
  record rec;
  iofailure failed;
  std::size_t k = 0;
  for (auto _ : state) {
    record_begin_input(rec, lines[k]);
    k = (k + 1) % lines.size();
    editinput(prog, rec, items, nullptr, nullptr, failed);
    benchmark::DoNotOptimize(r.v.data());
  }
  state.SetItemsProcessed(state.iterations() * 13);
}
BENCHMARK(BM_EditInputRecords);

int drop(void *, record &rec) {
  benchmark::DoNotOptimize(rec.buf.data());
  record_begin_output(rec);
  return 0;
}

void BM_EditOutputRecords(benchmark::State &state) {
  fmtprog prog;
  parseformat("(i5,12f7.2)", prog);
  yearrecord r;
  r.year = 1950;
  std::copy(std::begin(months), std::end(months), r.v.begin());
  const auto items = r.items();
  record rec;
  for (auto _ : state) editoutput(prog, rec, items, drop, nullptr);
  state.SetItemsProcessed(state.iterations() * 13);
}
BENCHMARK(BM_EditOutputRecords);

// Means as the smoothing writes them: not short decimals like the months above.
const float means[12] = {-12.2633f, -8.51407f, -1.74981f, 4.50313f, 10.2477f, 15.4962f,
                         18.7519f,  17.0042f,  12.4979f,  6.25104f, 0.498731f, -7.75219f};

void write_record(benchmark::State &state, int (*edit)(record &, const fmtitem &, const ioitem &),
                  const float *values) {
  record rec;
  const std::int32_t year = 1950;
  for (auto _ : state) {
    record_begin_output(rec);
    edit(rec, year_desc, item(year));
    for (int j = 0; j < 12; ++j) edit(rec, month_desc, item(values[j]));
    benchmark::DoNotOptimize(rec.buf.data());
  }
  state.SetItemsProcessed(state.iterations() * 13);
}

// Means as a grid's records give them: 4096 values, signs and magnitudes
// (tenths to tens) mixed by a fixed generator, so that no branch on the
// digits is learnt from the cycle of a record's twelve.
constexpr std::size_t spread_count = 4096; // a power of two: the index wraps by a mask

std::vector<float> spread_means() {
  std::vector<float> v(spread_count);
  std::uint32_t state = 12345;
  for (float &x : v) {
    state = state * 1664525u + 1013904223u;
    float unit = static_cast<float>(state >> 8) / 16777216.0f; // [0, 1)
    x = (unit - 0.4f) * 60.0f;
  }
  return v;
}

void BM_WriteSpreadMeans(benchmark::State &state) {
  const std::vector<float> values = spread_means();
  record rec;
  const std::int32_t year = 1950;
  std::size_t at = 0;
  for (auto _ : state) {
    record_begin_output(rec);
    editout(rec, year_desc, item(year));
    for (int j = 0; j < 12; ++j) editout(rec, month_desc, item(values[at++ & (spread_count - 1)]));
    benchmark::DoNotOptimize(rec.buf.data());
  }
  state.SetItemsProcessed(state.iterations() * 13);
}
BENCHMARK(BM_WriteSpreadMeans);

void BM_WriteRecord(benchmark::State &state) { write_record(state, editout, months); }
void BM_WriteMeans(benchmark::State &state) { write_record(state, editout, means); }
void BM_WriteMeansByTheRules(benchmark::State &state) { write_record(state, editout_full, means); }
BENCHMARK(BM_WriteRecord);
BENCHMARK(BM_WriteMeans);
BENCHMARK(BM_WriteMeansByTheRules);

// The month fields of the record read above, by decode_real and by the full rule alone.
void decode_months(benchmark::State &state, int (*decode)(std::string_view, int, int, bool, float &)) {
  std::string fields[12];
  for (int m = 0; m < 12; ++m) fields[m] = "  " + std::to_string(m + 10) + ".25";
  float value = 0.0f;
  for (auto _ : state) {
    for (const std::string &f : fields) {
      decode(f, 2, 0, false, value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * 12);
}

void BM_DecodeMonths(benchmark::State &state) { decode_months(state, decode_real); }
void BM_DecodeMonthsByTheRule(benchmark::State &state) { decode_months(state, decode_real_full); }
BENCHMARK(BM_DecodeMonths);
BENCHMARK(BM_DecodeMonthsByTheRule);

} // namespace
} // namespace recordio
