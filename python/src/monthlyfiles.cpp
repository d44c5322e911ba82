// The coordinate file and the monthly data file through the record I/O's
// statements, with the program's words for what fails.
#include "python/src/monthlyfiles.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "driver/yearrecord.h"
#include "recordio/statements.h"

namespace pyqueens {

namespace {

using recordio::item;

// The record I/O's units are one set for the process: one file at a time.
std::mutex unitlock;
// Every open, read, write and close below names this one unit, so unitlock has to be held from
// open to close. The helpers open, close and failed don't take the lock themselves: std::mutex is
// not recursive, and their callers already hold it.
constexpr int unit = 10;

// The system's error numbers stand below the I/O library's own codes.
constexpr int firstlibrarycode = 10000;

// The program's diagnostic for the failure the last statement met, with
// `where` for what was being read or written.
[[noreturn]] void failed(std::string_view where) {
  // A copy, so that the failure can be given its `where` text and still be used after ioclose,
  // which is itself a statement.
  recordio::iofailure f = recordio::iolastfailure();
  recordio::setfailuretext(f.where, where);
  char text[sizeof f.file + 512];
  const std::size_t len = recordio::iofailurewords(f, text, sizeof text);
  // Codes below 10000 pass through as the system's number, so 2 stays 2; a code such as 10010
  // becomes 0, and only the text tells what went wrong.
  const int errnum = f.code < firstlibrarycode ? f.code : 0;
  // Nothing is left open for the next call.
  recordio::ioclose(unit);
  throw filefailure(std::string(text, len), errnum);
}

// Throws without going through failed, so no ioclose is made for a unit that did not open.
void open(std::string_view name, std::string_view status) {
  if (recordio::ioopen(unit, name, status, true) != recordio::outcome_done) {
    const recordio::iofailure &f = recordio::iolastfailure();
    if (f.file[0] == '\0') throw filefailure("no file name given", 0);
    throw filefailure("cannot open '" + std::string(f.file) +
                          "': " + std::string(recordio::iofaulttext(f.code)),
                      f.code < firstlibrarycode ? f.code : 0);
  }
}

void close() {
  // A failed close is thrown like a failed read or write, with no grid point to name, so a caller
  // that returns normally has had its close succeed too.
  if (recordio::ioclose(unit) != recordio::outcome_done) failed({});
}

// A pattern with a single %lld leaves b unused, which printf allows. The casts make the arguments
// match %lld where int64_t is a plain long.
std::string words(const char *pattern, std::int64_t a, std::int64_t b = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, static_cast<long long>(a), static_cast<long long>(b));
  return text;
}

// A coordinate in the shortest form that reads back to it, at least eight
// columns wide.
void putcoord(std::string &line, float v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  const auto len = static_cast<std::size_t>(end - text);
  // Text of eight characters or more still gets one blank, which keeps the two coordinates apart:
  // 12.5 gets four blanks, -123.4567 gets one.
  line.append(len < 8 ? 8 - len : 1, ' ');
  line.append(text, len);
}

} // namespace

coordinates readcoords(std::string_view name) {
  std::lock_guard<std::mutex> hold(unitlock);
  open(name, "OLD");
  coordinates c;
  // A record that leaves an item without a value repeats the previous one,
  // as the program's reads do.
  float x = 0.0f;
  float y = 0.0f;
  const std::array items{item(x), item(y)};
  for (;;) {
    const int outcome = recordio::ioread(unit, recordio::listdirected, items, true, true);
    if (outcome == recordio::outcome_end) break;
    if (outcome != recordio::outcome_done) {
      // Only complete pairs are in the list, so after four good points the message names grid
      // point 5.
      failed(words("grid point %lld", static_cast<std::int64_t>(c.lon.size()) + 1));
    }
    c.lon.push_back(x);
    c.lat.push_back(y);
  }
  close();
  return c;
}

monthlyblocks readmonthly(std::string_view name, std::int64_t npts, std::string_view fmt,
                          std::int32_t firstyear, std::int32_t lastyear) {
  std::lock_guard<std::mutex> hold(unitlock);
  // Widened before subtracting, so that no pair of 32-bit years overflows. Both ends count: 1950
  // to 1952 gives 3.
  const std::int64_t nyrs = std::int64_t{lastyear} - firstyear + 1;
  monthlyblocks m;
  m.headers.reserve(static_cast<std::size_t>(npts));
  m.values.resize(static_cast<std::size_t>(npts * nyrs * 12));
  open(name, "OLD");
  driver::yearrecord record;
  recordio::lineblock line;
  float *series = m.values.data();
  for (std::int64_t ig = 1; ig <= npts; ++ig) {
    // The header line whole, as it stands in the file.
    if (int code = recordio::ioreadlines(unit, line, 1, 0)) {
      // iosettle turns the raw code into an outcome, which tells a file that ended too early from
      // a line that could not be read.
      const bool ended =
          recordio::iosettle(code, "READ", unit, true, true) == recordio::outcome_end;
      failed(ended ? words("the block of grid point %lld is missing", ig)
                   : words("grid point %lld, its header line", ig));
    }
    m.headers.emplace_back(line.line(0));
    for (std::int64_t k = 0; k < nyrs; ++k) {
      const std::int32_t year = driver::yearof(firstyear, k + 1);
      const int outcome = recordio::ioread(unit, fmt, record.items, true, true);
      if (outcome != recordio::outcome_done) {
        const bool ended = outcome == recordio::outcome_end;
        failed(ended ? words("the block of grid point %lld is short: no record for year %lld", ig,
                             year)
                     : words("grid point %lld, year %lld", ig, year));
      }
      // A differing year is noted, not thrown, and the record's months are still stored under the
      // year asked for. The count goes up only on a mismatch, and the text is made only for the
      // first.
      if (record.year != year && m.years.count++ == 0) {
        const recordio::ioplace at = recordio::ioplaceof(unit);
        m.years.first = std::string(at.file) + ", line " + std::to_string(at.line) +
                        ": the record's year " + std::to_string(record.year) +
                        " is not the year asked for, " + std::to_string(year);
      }
      // copy_n returns the position after the last value written, so the series runs on through
      // years and grid points. With 3 years a point, the second year of point 2 starts at 36 + 12
      // = 48.
      series = std::copy_n(record.months, 12, series);
    }
  }
  close();
  return m;
}

void writecoords(std::string_view name, const float *lon, const float *lat, std::int64_t npts) {
  std::lock_guard<std::mutex> hold(unitlock);
  open(name, "UNKNOWN");
  std::string line;
  for (std::int64_t ig = 0; ig < npts; ++ig) {
    line.clear();
    putcoord(line, lon[ig]);
    putcoord(line, lat[ig]);
    // Made anew for each line, because the line's length, and possibly its buffer, changes from
    // point to point.
    const std::array text{item(line.data(), static_cast<int>(line.size()))};
    if (recordio::iowrite(unit, "(a)", text, true) != recordio::outcome_done) {
      failed(words("grid point %lld", ig + 1));
    }
  }
  close();
}

void writemonthly(std::string_view name, const std::vector<std::string> &headers,
                  const float *values, std::int64_t nmon, std::string_view fmt,
                  std::int32_t firstyear) {
  std::lock_guard<std::mutex> hold(unitlock);
  open(name, "UNKNOWN");
  // nmon must be a multiple of 12, since series moves on by 12 a year and never skips a remainder:
  // with 30, point 2 would be read from value 24 instead of 30.
  const std::int64_t nyrs = nmon / 12;
  driver::yearrecord record;
  const float *series = values;
  for (std::size_t p = 0; p < headers.size(); ++p) {
    const std::int64_t ig = static_cast<std::int64_t>(p) + 1;
    const std::array head{item(headers[p].data(), static_cast<int>(headers[p].size()))};
    if (recordio::iowrite(unit, "(a)", head, true) != recordio::outcome_done) {
      failed(words("grid point %lld, its header line", ig));
    }
    for (std::int64_t k = 0; k < nyrs; ++k) {
      // The write takes its values through record.items, so the year and months must be in the
      // record before iowrite.
      record.year = driver::yearof(firstyear, k + 1);
      std::copy_n(series, 12, record.months);
      series += 12;
      if (recordio::iowrite(unit, fmt, record.items, true) != recordio::outcome_done) {
        failed(words("grid point %lld, year %lld", ig, record.year));
      }
    }
  }
  close();
}

std::string formatfault(std::string_view fmt) {
  std::lock_guard<std::mutex> hold(unitlock);
  const int code = recordio::ioformatcode(fmt);
  return code == 0 ? std::string() : std::string(recordio::iofaulttext(code));
}

} // namespace pyqueens
