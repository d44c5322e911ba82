// What the monthly data file shows that was probably not meant, beside the
// values read from it: each finding is told on standard error at its first
// line and counted for the end of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "driver/gridstore.h"
#include "driver/runnotes.h"
#include "recordio/recordfit.h"

namespace driver {

// The findings of one line of the monthly data file, in the order in which
// those of one line are told.
enum class misread : unsigned char {
  otheryear,   // a year record's year field is not the year asked for
  longheader,  // a header line longer than the characters kept
  shortrecord, // a year record shorter than the fields its format reads
  textpast,    // text past the columns its format reads
};
constexpr int misreadkinds = 4;

// One finding: where it stands (the file's line, from 1; grid point ig's
// block, the record of `year`, or its header line for k = 0) and what the
// line shows: the year read (otheryear), the record's length (shortrecord),
// the last column its format reads (textpast).
struct misreadat {
  std::int64_t line = std::numeric_limits<std::int64_t>::max(); // none yet
  int ig = 0;
  std::int64_t k = 0;
  std::int32_t year = 0;
  std::int64_t detail = 0;
};

// Counts `count` findings of a kind, `at` the first of them, and tells it
// when it is the run's first of that kind.
void tellmisread(runnotes &notes, misread kind, std::string_view file, const misreadat &at,
                 std::int64_t count = 1);

// The findings of a header line read at `at` whose columns met "(a)" as
// `fit` says: each(kind, where) for each, in the order they are told.
template <class Each> void headerfindings(const misreadat &at, const recordio::recordfit &fit,
                                          Each each) {
  if (fit.textpast >= 0) each(misread::longheader, at);
}

// The findings of a year record read at `at` (the line of its first
// record), its year field `read` where at.year was asked, its records'
// columns as `fit` says: each(kind, where) for each, in the order they are
// told.
template <class Each>
void recordfindings(const misreadat &at, std::int32_t read, const recordio::recordfit &fit,
                    Each each) {
  if (read == at.year && fit.shortrecord < 0 && fit.textpast < 0) return; // most records
  if (read != at.year) {
    misreadat where = at;
    where.detail = read;
    each(misread::otheryear, where);
  }
  if (fit.shortrecord >= 0) {
    misreadat where = at;
    where.line += fit.shortrecord;
    where.detail = fit.length;
    each(misread::shortrecord, where);
  }
  if (fit.textpast >= 0) {
    misreadat where = at;
    where.line += fit.textpast;
    where.detail = fit.pastcolumn;
    each(misread::textpast, where);
  }
}

// Monthly values at or below -99 or at or above 9999, such as missing-value
// codes are.
inline bool extreme(float v) { return v <= -99.0f || v >= 9999.0f; }
inline int extremes(const float (&months)[12]) {
  // Most records have none, which four values at a time show at once.
  using floats4 = float __attribute__((vector_size(16)));
  using ints4 = int __attribute__((vector_size(16)));
  ints4 any{};
  for (std::size_t q = 0; q < 12; q += 4) {
    floats4 v;
    std::memcpy(&v, months + q, sizeof v);
    any |= (v <= -99.0f) | (v >= 9999.0f);
  }
  if ((any[0] | any[1] | any[2] | any[3]) == 0) return 0;
  int n = 0;
  for (float v : months) n += extreme(v);
  return n;
}

// The findings that need the whole store, once the monthly data file is
// read, told in this order: the header lines that do not hold their grid
// point's coordinates where grid point 1's holds its own (the file is
// `file`, each read of a year record takes `lines` lines); a value that
// looks like a missing-value code, unless `missing` says the code; the
// months that grid point 1's -10.0 values take out of the correlations.
void tellstore(runnotes &notes, const gridstore &g, std::string_view file, std::int64_t lines,
               bool missing);

} // namespace driver
