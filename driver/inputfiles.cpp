// Reading the coordinate file (pairs up to its end) and the monthly data file (header, years),
// and saying where a record failed.
#include "driver/inputfiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "driver/blank.h"
#include "driver/blockread.h"
#include "driver/misreads.h"
#include "driver/threads.h"
#include "driver/yearrecord.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"

namespace driver {

using recordio::item;

namespace {

// Ends the run with the report of the read that failed, saying what was
// being read: the words are made on the stack, memory may have run out.
template <class... Args>
[[noreturn]] void failed(recordio::iofailure f, const char *words, Args... args) {
  std::snprintf(f.where, sizeof f.where, words, args...);
  recordio::ioreport(f);
}

} // namespace

void monthlyfailed(recordio::iofailure f, int ig, std::int64_t k, std::int32_t year) {
  const bool ended = f.code == recordio::err_end_of_file;
  if (k == 0) {
    if (ended) failed(f, "the block of grid point %d is missing", ig);
    failed(f, "grid point %d, its header line", ig);
  }
  if (ended) failed(f, "the block of grid point %d is short: no record for year %d", ig, year);
  failed(f, "grid point %d, year %d", ig, year);
}

void readcoords(gridstore &g) {
  // The scratch values keep their contents from one read to the next, so a
  // record that leaves an item without a value repeats the previous one.
  float x = 0.0f;
  float y = 0.0f;
  const std::array items{item(x), item(y)};
  std::vector<float> xs;
  std::vector<float> ys;
  try {
    int stopped = readcoords_blocks(xs, ys, fileunit, runthreads());
    if (!xs.empty()) {
      x = xs.back();
      y = ys.back();
    }
    for (;;) {
      int outcome =
          stopped != 0 ? recordio::iosettle(std::exchange(stopped, 0), "READ", fileunit, true, true)
                       : recordio::ioread(fileunit, recordio::listdirected, items, true, true);
      if (outcome == recordio::outcome_end) break;
      if (outcome == recordio::outcome_error) {
        failed(recordio::iolastfailure(), "grid point %zu", xs.size() + 1);
      }
      xs.push_back(x);
      ys.push_back(y);
    }
    size_points(g, xs, ys);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "Storing the coordinates of the grid points");
  }
}

namespace {

// readmonthly by one statement a line or a record. Returns the lines that
// each year record's read takes.
std::int64_t readbystatements(gridstore &g, runnotes &notes, std::string_view file) {
  const std::string_view fmt(g.fmt, fmtlen);
  const int nyrs = yearrecords(g.nmon);
  const auto column = static_cast<std::ptrdiff_t>(12) * g.yrcap;
  yearrecord record;

  auto tell = [&](misread kind, const misreadat &at) { tellmisread(notes, kind, file, at); };
  std::int64_t lines = 1; // of each year record's read
  progressline progress = startprogress("reading", g.npts);
  for (int ig = 1; ig <= g.npts; ++ig) {
    char *line = header(g, ig);
    blank(line, headerlen);
    const std::array head{item(line, headerlen)};
    if (recordio::ioread(fileunit, "(a)", head, true, false) != recordio::outcome_done) {
      monthlyfailed(recordio::iolastfailure(), ig, 0, 0);
    }
    headerfindings({recordio::ioplaceof(fileunit).line, ig, 0, 0, 0}, recordio::iolastfit(), tell);

    float *series = g.mdata.data() + (ig - 1) * column;
    for (int k = 1; k <= nyrs; ++k) {
      const std::int32_t year = yearof(g.iyr1, k);
      const std::int64_t start = recordio::ioplaceof(fileunit).line + 1;
      if (recordio::ioread(fileunit, fmt, record.items, true, false) != recordio::outcome_done) {
        monthlyfailed(recordio::iolastfailure(), ig, k, year);
      }
      lines = recordio::ioplaceof(fileunit).line - start + 1;
      recordfindings({start, ig, k, year, 0}, record.year, recordio::iolastfit(), tell);
      notes.extremes += extremes(record.months);
      std::copy_n(record.months, 12, series + (k - 1) * 12);
    }
    stepprogress(progress, ig);
  }
  endprogress(progress);
  return lines;
}

} // namespace

void readmonthly(gridstore &g, runnotes &notes, bool missingcode) {
  std::string file;
  std::int64_t lines = 1;
  try {
    file = recordio::ioplaceof(fileunit).file;
    if (!readmonthly_blocks(g, notes, fileunit, runthreads())) {
      lines = readbystatements(g, notes, file);
    }
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "READ", fileunit);
  }
  tellstore(notes, g, file, lines, missingcode);
}

} // namespace driver
