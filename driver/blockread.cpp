// Reading the coordinate file and the monthly data file on several
// threads, block by block: one thread cuts the lines of the next block while
// the others decode the current one through the same list-directed and
// formatted-record cores as the statements.
#include "driver/blockread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>

#include "driver/blank.h"
#include "driver/inputfiles.h"
#include "driver/ioregion.h"
#include "driver/misreads.h"
#include "driver/yearrecord.h"
#include "recordio/editapart.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"

namespace driver {

namespace {

using recordio::item;

constexpr std::int64_t noline = std::numeric_limits<std::int64_t>::max();

// A line of at least this many characters is expected, to size a block's
// count of lines from its characters.
constexpr std::size_t shortline = 64;

// The misreads of some lines: the first of each kind and how many.
struct misreadcount {
  misreadat first[misreadkinds];
  std::int64_t count[misreadkinds] = {};
  std::int64_t extremes = 0; // monthly values that a missing-value code may be

  void add(misread kind, const misreadat &at) {
    const auto k = static_cast<std::size_t>(kind);
    if (at.line < first[k].line) first[k] = at;
    ++count[k];
  }
  void add(const misreadcount &other) {
    for (int k = 0; k < misreadkinds; ++k) {
      if (other.first[k].line < first[k].line) first[k] = other.first[k];
      count[k] += other.count[k];
    }
    extremes += other.extremes;
  }
};

// What the decoding of a block found, by line (counted from 0 in the file).
struct findings {
  std::int64_t failline = noline; // the first line that failed
  int failcode = 0;               // its code
  recordio::iofailure field;      // and its field, when one is to blame
  misreadcount misreads;          // lines counted from 1, as they are told

  void failed(std::int64_t n, int code, const recordio::iofailure &caught) {
#pragma omp critical(driver_findings)
    if (n < failline) {
      failline = n;
      failcode = code;
      field = caught;
    }
  }
  // A thread's misreads, once its share of the block is decoded.
  void add(const misreadcount &found) {
#pragma omp critical(driver_findings)
    misreads.add(found);
  }
};

// Two blocks of lines from a unit: one decoded while the next is cut.
struct blockpair {
  int unit;
  std::size_t bytes; // characters a block may hold
  recordio::lineblock blocks[2];
  std::int64_t first[2] = {0, 0}; // the file's line (from 0) where each begins
  int stopped[2] = {0, 0};        // the code that stopped each
  std::int64_t cut = 0;           // the lines cut so far

  blockpair(int u, std::size_t n) : unit(u), bytes(n) {}
  // With `defer`, the ends of some lines are left to cutruns.
  void fill(int b, std::int64_t count, bool defer = false) {
    first[b] = cut;
    stopped[b] = recordio::ioreadlines(unit, blocks[b], count, bytes, defer);
    cut += static_cast<std::int64_t>(blocks[b].size());
  }
  // Each thread of a region finds the ends of its share of the runs that
  // the last fill of block b left.
  void cutruns(int b, sharedloop &runs) {
    recordio::lineblock &lines = blocks[b];
    runs.each(lines.uncut.size(), [&](std::size_t r) { lines.cutrun(r); });
  }
  // Runs `decode` (of block b) on `threads` threads while thread 0 fills the
  // other block with the next `count` lines, when there are `more`; then
  // every thread finds the ends of the lines that the fill left.
  template <class Decode>
  void decodebeside(int threads, int b, bool more, std::int64_t count, Decode decode) {
    sharedloop runs(1);
    withio(
        threads,
        [&] {
          if (more) fill(b ^ 1, count, true);
        },
        decode,
        [&] {
          if (more) cutruns(b ^ 1, runs);
        });
  }
};

// The further records of a line read alone: its values would go on in the next line.
int nofurther(void *, recordio::record &) { return -1; }

// A coordinate pair when the list-directed read of it would take `line`
// alone: both values there, none of them null or left out by a slash.
// `unset` is a NaN that no conversion gives; a value of just these bits
// would only send the line to the reads one by one.
bool onepair(recordio::record &rec, std::string_view line, float &x, float &y) {
  constexpr std::uint32_t unset = 0x7fa5a5a5;
  x = std::bit_cast<float>(unset);
  y = std::bit_cast<float>(unset);
  const std::array items{item(x), item(y)};
  try {
    recordio::record_begin_input(rec, line);
    if (recordio::listread(rec, items, nofurther, nullptr) != 0) return false;
  } catch (const std::bad_alloc &) {
    return false;
  }
  return std::bit_cast<std::uint32_t>(x) != unset && std::bit_cast<std::uint32_t>(y) != unset;
}

// Tells the misreads of a block's lines before line `upto` (from 0) in
// file order, as the reads one by one would have told them. Those of the
// lines from `upto` on are counted all the same: the run ends there.
void tellblock(runnotes &notes, const misreadcount &found, std::string_view file,
               std::int64_t upto) {
  int order[misreadkinds];
  for (int k = 0; k < misreadkinds; ++k) order[k] = k;
  std::stable_sort(order, order + misreadkinds,
                   [&](int a, int c) { return found.first[a].line < found.first[c].line; });
  for (int k : order) {
    if (found.count[k] == 0) continue;
    const auto kind = static_cast<misread>(k);
    if (found.first[k].line <= upto) {
      tellmisread(notes, kind, file, found.first[k], found.count[k]);
    } else {
      notes.misreads[k] += found.count[k];
    }
  }
  notes.extremes += found.extremes;
}

} // namespace

std::size_t blockbytes(std::size_t tables) {
  return std::clamp<std::size_t>(tables / 64, std::size_t{64} << 10, std::size_t{4} << 20);
}

std::size_t tablebytes(const gridstore &g) {
  return g.coord.size() * sizeof(float) + g.header.size() + g.mdata.size() * sizeof(float);
}

bool readmonthly_blocks(gridstore &g, runnotes &notes, int unit, int threads) {
  if (g.npts < 1) return false;
  recordio::fmtprog yearprog;
  recordio::fmtprog headprog;
  if (recordio::parseformat(std::string_view(g.fmt, fmtlen), yearprog) != 0) return false;
  if (recordio::parseformat("(a)", headprog) != 0) return false;
  recordio::inputcolumns yearcolumns;
  recordio::inputcolumns headcolumns;
  {
    yearrecord probe;
    char text[headerlen];
    const std::array head{item(text, headerlen)};
    std::int64_t lines = 0;
    if (recordio::inputrecords(yearprog, probe.items, lines) != 0 || lines != 1) return false;
    if (recordio::inputrecords(headprog, head, lines) != 0 || lines != 1) return false;
    yearcolumns = recordio::inputcolumnsof(yearprog, probe.items);
    headcolumns = recordio::inputcolumnsof(headprog, head);
  }

  const std::int64_t perpoint = 1 + yearrecords(g.nmon);
  const std::int64_t total = perpoint * g.npts;
  const auto column = static_cast<std::ptrdiff_t>(12) * g.yrcap;
  const std::size_t bytes = blockbytes(tablebytes(g));
  const auto maxlines = static_cast<std::int64_t>(bytes / shortline);
  const std::string_view file = recordio::ioplaceof(unit).file;
  progressline progress = startprogress("reading", g.npts);

  blockpair in{unit, bytes};
  auto &first = in.first;
  auto &stopped = in.stopped;
  // The first block is read whole; afterwards the thread that reads leaves
  // the ends of most lines to be found by all threads once it is done.
  in.fill(0, std::min(maxlines, total));
  for (int b = 0;; b ^= 1) {
    const bool more = stopped[b] == 0 && in.cut < total;
    const recordio::lineblock &lines = in.blocks[b];
    const auto count = static_cast<std::int64_t>(lines.size());
    findings found;
    sharedloop decoded(256);
    auto decode = [&] {
      recordio::record rec;
      yearrecord year;
      recordio::iofailure field;
      recordio::recordfit fit;
      misreadcount misreads;
      auto add = [&misreads](misread kind, const misreadat &at) { misreads.add(kind, at); };
      // inputrecords has shown that every read takes exactly one line, so
      // the core is given no source of further lines.
      decoded.each(count, [&](std::int64_t i) {
        const std::int64_t n = first[b] + i;
        const auto ig = static_cast<int>(n / perpoint) + 1;
        const std::int64_t k = n % perpoint;
        field.column = 0;
        try {
          recordio::record_begin_input(rec, lines.line(static_cast<std::size_t>(i)));
          if (k == 0) {
            char *line = header(g, ig);
            blank(line, headerlen);
            const std::array head{item(line, headerlen)};
            if (int code = recordio::editinput(headprog, rec, head, field, headcolumns, fit)) {
              found.failed(n, code, field);
            } else {
              headerfindings({n + 1, ig, 0, 0, 0}, fit, add);
            }
          } else if (int code =
                         recordio::editinput(yearprog, rec, year.items, field, yearcolumns, fit)) {
            found.failed(n, code, field);
          } else {
            recordfindings({n + 1, ig, k, yearof(g.iyr1, k), 0}, year.year, fit, add);
            misreads.extremes += extremes(year.months);
            float *series = g.mdata.data() + (ig - 1) * column + (k - 1) * 12;
            std::copy_n(year.months, 12, series);
          }
        } catch (const std::bad_alloc &) {
          field.column = 0; // no field is to blame
          found.failed(n, recordio::err_no_buffer, field);
        }
      });
      found.add(misreads);
    };
    in.decodebeside(threads, b, more, std::min(maxlines, total - in.cut), decode);

    // What one thread tells while reading these lines, in its order: the
    // misreads of the lines before the first failure, the first of each
    // kind where it stands, and the progress of each grid point read to its
    // end.
    const std::int64_t upto = std::min(found.failline, first[b] + count);
    tellblock(notes, found.misreads, file, upto);
    for (auto ig = static_cast<int>(first[b] / perpoint) + 1;; ++ig) {
      const std::int64_t start = (ig - 1) * perpoint;
      const std::int64_t last = start + perpoint - 1;
      if (start >= upto) break;
      if (last >= first[b] && last < upto) stepprogress(progress, ig);
    }

    // The first failure in file order ends the run, as the read of that
    // line would have ended it.
    auto failedat = [&](recordio::iofailure f, std::int64_t n) {
      monthlyfailed(f, static_cast<int>(n / perpoint) + 1, n % perpoint,
                    yearof(g.iyr1, n % perpoint));
    };
    if (found.failline != noline) {
      failedat(recordio::iofailureat(found.failcode, "READ", unit, found.failline + 1, found.field),
               found.failline);
    }
    if (stopped[b] != 0) {
      recordio::iosettle(stopped[b], "READ", unit, true, false);
      failedat(recordio::iolastfailure(), first[b] + count);
    }
    if (!more) break;
  }
  endprogress(progress);
  return true;
}

int readcoords_blocks(std::vector<float> &xs, std::vector<float> &ys, int unit, int threads) {
  if (!recordio::ioplaceof(unit).regular) return 0;
  constexpr std::size_t bytes = std::size_t{1} << 20;
  constexpr auto maxlines = static_cast<std::int64_t>(bytes / 8);
  blockpair in{unit, bytes};
  auto &blocks = in.blocks;
  auto &first = in.first;
  auto &stopped = in.stopped;
  std::vector<float> bx;
  std::vector<float> by;
  std::vector<unsigned char> alone;

  in.fill(0, maxlines);
  for (int b = 0;; b ^= 1) {
    const bool more = stopped[b] == 0;
    const recordio::lineblock &lines = blocks[b];
    const std::size_t count = lines.size();
    bx.resize(count);
    by.resize(count);
    alone.assign(count, 0);
    sharedloop decoded(1024);
    auto decode = [&] {
      recordio::record rec;
      decoded.each(count, [&](std::size_t i) { alone[i] = onepair(rec, lines.line(i), bx[i], by[i]); });
    };
    in.decodebeside(threads, b, more, maxlines, decode);

    const auto held =
        static_cast<std::size_t>(std::find(alone.begin(), alone.end(), 0) - alone.begin());
    xs.insert(xs.end(), bx.begin(), bx.begin() + static_cast<std::ptrdiff_t>(held));
    ys.insert(ys.end(), by.begin(), by.begin() + static_cast<std::ptrdiff_t>(held));
    if (held < count) {
      const std::int64_t upto = first[b] + static_cast<std::int64_t>(held);
      if (int code = recordio::iorewind(unit)) return code;
      for (std::int64_t n = 0; n < upto;) {
        if (int code =
                recordio::ioreadlines(unit, blocks[b], std::min(maxlines, upto - n), bytes)) {
          return code;
        }
        n += static_cast<std::int64_t>(blocks[b].size());
      }
      return 0;
    }
    if (!more) return stopped[b];
  }
}

} // namespace driver
