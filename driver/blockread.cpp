// Reading the coordinate file and the monthly data file on several
// threads, block by block: one thread cuts the lines of the next block while
// the others decode the current one through the same list-directed and
// formatted-record cores as the statements.
#include "driver/blockread.h"

#include <algorithm>
#include <omp.h>
#include <mutex>
#include <condition_variable>
#include <atomic>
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

// The blocks of the monthly data file in flight, a ring of `slots`: block n
// stands in slot n % slots. The thread that reads (run() on thread 0) fills
// each free slot with the next lines, leaving the ends of most of them to be
// found, and tells what each block held, in order, once it is decoded,
// doing some of the work itself while it waits; every other thread (run())
// maps the store's pages for the oldest blocks, finds the ends of their
// lines and decodes them, a chunk at a time. On one thread run() fills a
// block and does all its work before the next.
class linering {
public:
  static constexpr int slots = 3;

  // A block: its lines and, under `lock`, how far its work has got.
  struct block {
    recordio::lineblock lines;
    std::int64_t first = 0; // the file's line (from 0) where it begins
    int stopped = 0;        // the code that stopped its lines
    findings found;
    std::size_t runs = 0;    // runs of lines whose ends are to be found
    std::size_t runsout = 0; // those handed out
    std::size_t runsdone = 0;
    std::int64_t count = 0; // lines
    std::int64_t out = 0;   // those handed out to be decoded
    std::int64_t done = 0;  // those decoded
    bool mapping = false;   // its store's pages are handed out to be mapped
  };

  linering(int u, std::size_t bytes, std::int64_t lines, std::int64_t all)
      : unit(u), perblock(bytes / slots * 2), maxlines(lines / slots * 2), total(all) {}

  // Thread 0 reads and tells; `map(first, count)` maps the pages of the
  // store that lines first..first + count - 1 fill, ahead of their decoding;
  // `decode(b, from, to, misreads)` decodes lines from..to of block b;
  // `tell(b)` tells what block b held and returns false when the run is to
  // end at it, which it then leaves to the caller.
  template <class Map, class Decode, class Tell> void run(Map map, Decode decode, Tell tell) {
    if (omp_get_thread_num() != 0) {
      work(map, decode);
      return;
    }
    for (;;) {
      if (!ended && filled - told < slots) {
        fill();
        continue;
      }
      if (told == filled) break;
      block &b = slot(told);
      if (complete(b)) {
        if (!tell(b)) {
          stopat = told;
          break;
        }
        std::lock_guard hold(lock);
        ++told;
        continue;
      }
      // The store's pages are left to the other threads when two or more
      // of them decode: mapping them here would hold up the next fill.
      if (!task(map, decode, omp_get_num_threads() < 3)) {
        std::unique_lock hold(lock);
        decoded.wait(hold, [&] { return over || complete(b); });
        if (over) return; // memory ran out on another thread
      }
    }
    end();
  }

  // Ends the reading: every thread leaves run() at its next wait. A thread
  // that memory ran out on ends it so, for the block it left unfinished, or
  // the blocks it was to read, would be waited for for good.
  void end() {
    {
      std::lock_guard hold(lock);
      over = true;
    }
    tasks.notify_all();
    decoded.notify_all();
  }

  // The block the run ends at (its report still to be made), or -1.
  int stopat = -1;
  block &slot(int n) { return ring[n % slots]; }

private:
  const int unit;
  const std::size_t perblock;
  const std::int64_t maxlines;
  const std::int64_t total;
  block ring[slots];
  std::int64_t cut = 0; // the lines cut so far
  bool ended = false;   // the lines are all cut, or a fill stopped
  int filled = 0;       // blocks filled (under lock)
  int told = 0;         // blocks told (under lock)
  bool over = false;    // the reading has ended (under lock, end())
  std::mutex lock;
  std::condition_variable tasks;   // a block filled or its line ends all found; the end
  std::condition_variable decoded; // a block's work done; the end

  static bool complete(const block &b) { return b.runsdone == b.runs && b.done == b.count; }

  // Whether a task is to be had (under lock).
  bool available() {
    for (int n = told; n < filled; ++n) {
      const block &at = slot(n);
      if (!at.mapping || at.runsout < at.runs || (at.runsdone == at.runs && at.out < at.count)) {
        return true;
      }
    }
    return false;
  }

  // Fills the next block, its line ends left to the tasks.
  void fill() {
    const int n = filled;
    block &b = slot(n);
    b.first = cut;
    b.stopped = recordio::ioreadlines(unit, b.lines, std::min(maxlines, total - cut), perblock, true);
    cut += static_cast<std::int64_t>(b.lines.size());
    ended = b.stopped != 0 || cut >= total;
    b.found = findings{};
    {
      std::lock_guard hold(lock);
      b.runs = b.lines.uncut.size();
      b.runsout = 0;
      b.runsdone = 0;
      b.count = static_cast<std::int64_t>(b.lines.size());
      b.out = 0;
      b.done = 0;
      b.mapping = false;
      filled = n + 1;
    }
    tasks.notify_one(); // the thread woken wakes the next (task)
  }

  // One task of the oldest blocks that have one: the store's pages that a
  // block's lines fill to map, a run of lines whose ends are to be found,
  // or, once all of a block's are, a chunk of its lines to decode (the
  // pages only with `maps`). False when none is to be had now.
  template <class Map, class Decode> bool task(Map map, Decode decode, bool maps = true) {
    block *b = nullptr;
    std::size_t run = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool left = false;
    {
      std::unique_lock hold(lock);
      // The pages are mapped by one thread, which the decoding threads
      // would otherwise contend for as each faults on them; a block's
      // decoding does not wait for it.
      for (int n = told; maps && n < filled; ++n) {
        block &at = slot(n);
        if (at.mapping) continue;
        at.mapping = true;
        const std::int64_t first = at.first;
        const std::int64_t count = at.count;
        left = available();
        hold.unlock();
        if (left) tasks.notify_one();
        map(first, count);
        return true;
      }
      for (int n = told; n < filled && b == nullptr; ++n) {
        block &at = slot(n);
        if (at.runsout < at.runs) {
          b = &at;
          run = at.runsout++;
        } else if (at.runsdone == at.runs && at.out < at.count) {
          b = &at;
          from = at.out;
          to = std::min(at.count, from + linechunk);
          at.out = to;
        }
      }
      left = b != nullptr && available();
    }
    if (b == nullptr) return false;
    // A thread that finds work left wakes one more to it, so that the
    // thread that reads does not wake them all.
    if (left) tasks.notify_one();
    if (to == 0) {
      b->lines.cutrun(run);
    } else {
      misreadcount misreads;
      decode(*b, from, to, misreads);
      b->found.add(misreads);
    }
    // Only a block's last line ends let its decoding start, and only its
    // last work lets it be told.
    bool cutall = false;
    bool whole = false;
    {
      std::lock_guard hold(lock);
      if (to == 0) {
        cutall = ++b->runsdone == b->runs;
      } else {
        b->done += to - from;
      }
      whole = complete(*b);
    }
    if (cutall) tasks.notify_one();
    if (whole) decoded.notify_all();
    return true;
  }

  template <class Map, class Decode> void work(Map map, Decode decode) {
    for (;;) {
      if (task(map, decode)) continue;
      std::unique_lock hold(lock);
      tasks.wait(hold, [&] { return over || available(); });
      if (over) return;
    }
  }

  // Lines a thread decodes at a time: enough that the handing out, under a
  // lock that all the threads share, stays a small part of the work.
  static constexpr std::int64_t linechunk = 1024;
};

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

  // Maps the pages of the store's series and header lines of the grid
  // points whose lines first..first + count - 1 are.
  auto map = [&](std::int64_t first, std::int64_t count) {
    if (count == 0) return;
    const auto from = static_cast<std::size_t>(first / perpoint);
    const auto to = static_cast<std::size_t>((first + count - 1) / perpoint) + 1;
    const auto col = static_cast<std::size_t>(column);
    g.mdata.populate(from * col, to * col);
    g.header.populate(from * headerlen, to * headerlen);
  };
  // Decodes lines from..to of block b, each as the read of that line would;
  // inputrecords has shown that every read takes exactly one line, so the
  // core is given no source of further lines.
  auto decode = [&](linering::block &b, std::int64_t from, std::int64_t to,
                    misreadcount &misreads) {
    recordio::record rec;
    yearrecord year;
    recordio::iofailure field;
    recordio::recordfit fit;
    auto add = [&misreads](misread kind, const misreadat &at) { misreads.add(kind, at); };
    for (std::int64_t i = from; i < to; ++i) {
      const std::int64_t n = b.first + i;
      const auto ig = static_cast<int>(n / perpoint) + 1;
      const std::int64_t k = n % perpoint;
      field.column = 0;
      try {
        recordio::record_begin_input(rec, b.lines.line(static_cast<std::size_t>(i)));
        if (k == 0) {
          char *line = header(g, ig);
          blank(line, headerlen);
          const std::array head{item(line, headerlen)};
          if (int code = recordio::editinput(headprog, rec, head, field, headcolumns, fit)) {
            b.found.failed(n, code, field);
          } else {
            headerfindings({n + 1, ig, 0, 0, 0}, fit, add);
          }
        } else if (int code =
                       recordio::editinput(yearprog, rec, year.items, field, yearcolumns, fit)) {
          b.found.failed(n, code, field);
        } else {
          recordfindings({n + 1, ig, k, yearof(g.iyr1, k), 0}, year.year, fit, add);
          misreads.extremes += extremes(year.months);
          float *series = g.mdata.data() + (ig - 1) * column + (k - 1) * 12;
          std::copy_n(year.months, 12, series);
        }
      } catch (const std::bad_alloc &) {
        field.column = 0; // no field is to blame
        b.found.failed(n, recordio::err_no_buffer, field);
      }
    }
  };
  // What one thread tells while reading the lines of block b, in its
  // order: the misreads of the lines before the first failure, the first
  // of each kind where it stands, and the progress of each grid point read
  // to its end. False when a line of it failed or its lines stopped: the
  // run ends there.
  auto tell = [&](linering::block &b) {
    const findings &found = b.found;
    const std::int64_t upto = std::min(found.failline, b.first + b.count);
    tellblock(notes, found.misreads, file, upto);
    for (auto ig = static_cast<int>(b.first / perpoint) + 1;; ++ig) {
      const std::int64_t start = (ig - 1) * perpoint;
      const std::int64_t last = start + perpoint - 1;
      if (start >= upto) break;
      if (last >= b.first && last < upto) stepprogress(progress, ig);
    }
    return found.failline == noline && b.stopped == 0;
  };

  linering in{unit, bytes, maxlines, total};
  if (threads < 2) {
    in.run(map, decode, tell);
  } else {
    const signalsheld held;
    std::atomic<bool> nomemory{false};
#pragma omp parallel num_threads(threads)
    {
      if (omp_get_thread_num() == 0) held.release();
      try {
        in.run(map, decode, tell);
      } catch (const std::bad_alloc &) {
        nomemory.store(true, std::memory_order_relaxed);
        in.end();
      }
    }
    if (nomemory.load(std::memory_order_relaxed)) throw std::bad_alloc();
  }

  // The first failure in file order ends the run, as the read of that line
  // would have ended it.
  if (in.stopat >= 0) {
    const linering::block &b = in.slot(in.stopat);
    auto failedat = [&](recordio::iofailure f, std::int64_t n) {
      monthlyfailed(f, static_cast<int>(n / perpoint) + 1, n % perpoint,
                    yearof(g.iyr1, n % perpoint));
    };
    const findings &found = b.found;
    if (found.failline != noline) {
      failedat(recordio::iofailureat(found.failcode, "READ", unit, found.failline + 1, found.field),
               found.failline);
    }
    recordio::iosettle(b.stopped, "READ", unit, true, false);
    failedat(recordio::iolastfailure(), b.first + b.count);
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
