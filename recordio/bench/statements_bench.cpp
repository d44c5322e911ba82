// One year record read and one written under (i5,12f7.2) through the statements on a file unit,
// the lines of a file cut many at once or one by one, and blocks of records written at once.
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "recordio/blocks.h"
#include "recordio/editapart.h"
#include "recordio/internal/lines.h"
#include "recordio/internal/units.h"
#include "recordio/statements.h"
#include "recordio/testing/yearrecord.h"
#include "tests/support/files.h"

namespace {

// Allocations made while a benchmark runs: none may come per record.
long allocations = 0;

} // namespace

// The replacements pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t n) {
  ++allocations;
  if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace recordio;
using recordio_test::yearrecord;

constexpr int unit = 10;
constexpr int years = 100000;
constexpr const char *yearformat = "(i5,12f7.2)";

// A folder in the temporary directory with a file of 100k year records,
// and the same lines ended by a carriage return and a line feed.
struct benchfiles {
  testsupport::tempdir dir{"queens-statements-bench"};
  std::string data = dir.file("monthly.dat");
  std::string crlf = dir.file("monthly-crlf.dat");
  std::string out = dir.file("smoothed.dat");
  benchfiles() {
    ioopen(unit, data, "UNKNOWN", false);
    yearrecord r;
    auto items = r.items();
    for (int k = 0; k < years; ++k) {
      r.year = 1901 + k % 150;
      for (std::size_t j = 0; j < 12; ++j) {
        r.v[j] = static_cast<float>((k * 12 + static_cast<int>(j)) % 4001) * 0.25f - 500.0f;
      }
      iowrite(unit, yearformat, items, false);
    }
    ioclose(unit);
    std::string text = testsupport::readfile(data);
    std::string withcr;
    for (char ch : text) {
      if (ch == '\n') withcr.push_back('\r');
      withcr.push_back(ch);
    }
    testsupport::writefile(crlf, withcr);
  }
};

const benchfiles &files() {
  static const benchfiles f;
  return f;
}

void BM_ReadYearRecord(benchmark::State &state) {
  const benchfiles &f = files();
  yearrecord r;
  auto items = r.items();
  ioopen(unit, f.data, "OLD", false);
  ioread(unit, yearformat, items, false, true); // the buffers take their size
  long before = allocations;
  for (auto _ : state) {
    if (ioread(unit, yearformat, items, false, true) == outcome_end) {
      ioclose(unit);
      ioopen(unit, f.data, "OLD", false);
      ioread(unit, yearformat, items, false, true);
    }
    benchmark::DoNotOptimize(r.v.data());
  }
  state.counters["allocs/record"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                       benchmark::Counter::kAvgIterations);
  ioclose(unit);
}
BENCHMARK(BM_ReadYearRecord);

void BM_WriteYearRecord(benchmark::State &state) {
  const benchfiles &f = files();
  yearrecord r;
  r.year = 1950;
  for (std::size_t j = 0; j < 12; ++j) r.v[j] = static_cast<float>(j) * 1.37f - 4.0f;
  auto items = r.items();
  ioopen(unit, f.out, "UNKNOWN", false);
  iowrite(unit, yearformat, items, false);
  long before = allocations;
  int written = 0;
  for (auto _ : state) {
    iowrite(unit, yearformat, items, false);
    if (++written == years) { // keep the file at the data file's size
      written = 0;
      ioopen(unit, f.out, "UNKNOWN", false);
    }
  }
  state.counters["allocs/record"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                       benchmark::Counter::kAvgIterations);
  ioclose(unit);
}
BENCHMARK(BM_WriteYearRecord);

// The data file's lines cut many at a time, as the blocks of a parallel
// read take them; with the argument 1, as the thread reading them leaves
// them, the ends of most lines not yet found.
void BM_LinesAtOnce(benchmark::State &state) {
  const benchfiles &f = files();
  const bool defer = state.range(0) != 0;
  lineblock block;
  for (auto _ : state) {
    ioopen(unit, f.data, "OLD", false);
    while (ioreadlines(unit, block, std::int64_t{1} << 40, std::size_t{1} << 20, defer) == 0) {
    }
    ioclose(unit);
    benchmark::DoNotOptimize(block.text.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(f.data)));
}
BENCHMARK(BM_LinesAtOnce)->Arg(0)->Arg(1);

// The lines ended by a carriage return cut many at a time: each is cleaned.
void BM_CleanedLinesAtOnce(benchmark::State &state) {
  const benchfiles &f = files();
  lineblock block;
  for (auto _ : state) {
    ioopen(unit, f.crlf, "OLD", false);
    while (ioreadlines(unit, block, std::int64_t{1} << 40, std::size_t{1} << 20) == 0) {
    }
    ioclose(unit);
    benchmark::DoNotOptimize(block.text.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(f.crlf)));
}
BENCHMARK(BM_CleanedLinesAtOnce);

// Blocks of 150 year records, as the grid points of a parallel run give
// them, written to a regular file in one call: 256 blocks a time, on a file
// opened again each time.
void BM_WriteBlocks(benchmark::State &state) {
  const benchfiles &f = files();
  fmtprog prog;
  parseformat(yearformat, prog);
  record rec;
  yearrecord r;
  auto items = r.items();
  std::vector<recordblock> blocks(256);
  std::int64_t bytes = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (int k = 0; k < 150; ++k) {
      r.year = 1851 + k;
      for (std::size_t j = 0; j < 12; ++j) {
        const int n = static_cast<int>(b) * 1800 + k * 12 + static_cast<int>(j);
        r.v[j] = static_cast<float>(n % 4001) * 0.25f - 500.0f;
      }
      blocks[b].startstatement();
      editoutput(prog, rec, items, appendrecord, &blocks[b]);
    }
    bytes += static_cast<std::int64_t>(blocks[b].text.size());
  }
  std::vector<const recordblock *> all;
  for (const recordblock &b : blocks) all.push_back(&b);
  for (auto _ : state) {
    ioopen(unit, f.out, "UNKNOWN", false);
    std::size_t block = 0;
    std::size_t stopped = 0;
    benchmark::DoNotOptimize(iowriteblocks(unit, all, block, stopped));
    ioclose(unit);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WriteBlocks);

// The same lines cut one by one, as a read statement takes each.
void BM_LinesOneByOne(benchmark::State &state) {
  const benchfiles &f = files();
  std::string line;
  for (auto _ : state) {
    ioopen(unit, f.data, "OLD", false);
    while (readrecord(*findunit(unit), line, iotabsize()) == 0) {
    }
    ioclose(unit);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(f.data)));
}
BENCHMARK(BM_LinesOneByOne);

} // namespace
