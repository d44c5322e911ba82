// Reading and writing one "(i5,12f7.2)" record's 13 fields through editin and editout.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "recordio/edit.h"
#include "recordio/tests/editdesc.h"

namespace recordio {
namespace {

using recordio_test::desc;

const fmtitem year_desc = desc(fmtop::I, 5);
const fmtitem month_desc = desc(fmtop::F, 7, 2);

const float months[12] = {-12.25f, -8.5f, -1.75f, 4.5f, 10.25f, 15.5f,
                          18.75f,  17.0f, 12.5f,  6.25f, 0.5f,   -7.75f};

void BM_ReadRecord(benchmark::State &state) {
  std::string line = " 1950";
  for (int m = 10; m < 22; ++m) line += "  " + std::to_string(m) + ".25";
  record rec;
  std::int32_t year = 0;
  float value[12];
  for (auto _ : state) {
    record_begin_input(rec, line);
    editin(rec, year_desc, item(year));
    for (float &v : value) editin(rec, month_desc, item(v));
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(year);
  }
  state.SetItemsProcessed(state.iterations() * 13);
}
BENCHMARK(BM_ReadRecord);

void BM_WriteRecord(benchmark::State &state) {
  record rec;
  const std::int32_t year = 1950;
  for (auto _ : state) {
    record_begin_output(rec);
    editout(rec, year_desc, item(year));
    for (const float &v : months) editout(rec, month_desc, item(v));
    benchmark::DoNotOptimize(rec.buf.data());
  }
  state.SetItemsProcessed(state.iterations() * 13);
}
BENCHMARK(BM_WriteRecord);

} // namespace
} // namespace recordio
