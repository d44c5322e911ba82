// Smoothing every grid point and writing its block of the output file, on
// one thread or several.
#include "driver/smoothrun.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <cstdint>
#include <mutex>
#include <new>
#include <omp.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/blockread.h"
#include "driver/overfull.h"
#include "driver/seriesfile.h"
#include "driver/ioregion.h"
#include "driver/weightreport.h"
#include "driver/weightsfile.h"
#include "recordio/editapart.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"
#include "smoothing/queenscase.h"
#include "smoothing/queenscase_indexed.h"
#include "smoothing/queensdata.h"
#include "smoothing/queensindex.h"

namespace driver {

namespace {

using recordio::item;

// What the smoothing of every grid point works on.
struct smoothing_run {
  gridstore &g;
  int unit;
  const settings &s;
  runnotes &notes;
  const smoothing::queensindex &index;
  const seriessink *sink; // the series go there, not to `unit`

  // The months of a series that are written out.
  std::ptrdiff_t months() const { return std::ptrdiff_t{12} * yearrecords(g.nmon); }
};

// A neighbourhood larger than the list can hold ends the run, with the
// count of its members, which the search stopped short of; an interrupt
// that came meanwhile ends it as an interrupt.
[[noreturn]] void endtoomany(const gridstore &g, int ig, const smoothing::settings &grid) {
  if (recordio::iointerrupted()) {
    recordio::iosettle(recordio::io_interrupted, "WRITE", recordio::star, false, false);
  }
  const auto col = static_cast<std::size_t>(g.ptcap);
  const float x0 = g.coord[static_cast<std::size_t>(ig - 1)];
  const float y0 = g.coord[col + static_cast<std::size_t>(ig - 1)];
  const std::int64_t nn = smoothing::queenscount(g.coord.data(), g.npts, ig, g.ptcap, grid);
  const overfullwords words = overfull(ig, x0, y0, nn, grid);
  const std::array<std::string_view, 2> lines{words.where, words.cause};
  recordio::iofail(lines);
}

void serial(const smoothing_run &r) {
  gridstore &g = r.g;
  const bool csv = !r.s.weightsfile.empty();
  const std::string_view fmt(g.fmt, fmtlen);
  // The smoothed series of the grid point at hand, a column of the store's
  // monthly values: pages touched only as the months are written, as theirs.
  zeroed<float> avg;
  try {
    avg.reserve(static_cast<std::size_t>(12) * static_cast<std::size_t>(g.yrcap));
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "Sizing the store for the monthly data");
  }
  int nn = 0;
  int nbr[maxnbr] = {};
  progressline progress = startprogress("smoothing", g.npts);
  for (int ig = 1; ig <= g.npts; ++ig) {
    smoothing::queenscase_indexed(r.index, g.coord.data(), g.npts, ig, nn, nbr, g.ptcap, maxnbr,
                                  r.s.grid);
    if (nn > maxnbr) endtoomany(g, ig, r.s.grid);
    noteneighbours(r.notes, ig, nn);
    float raw[maxnbr];
    float wgt[maxnbr];
    try {
      smoothing::queensdata(g.mdata.data(), avg.data(), ig, g.nmon, nn, nbr, g.iopt, g.yrcap,
                            g.ptcap, maxnbr, raw, wgt, r.s.grid);
    } catch (const std::bad_alloc &) {
      recordio::ioabort(recordio::err_no_buffer, "WRITE", r.unit);
    }
    if (!r.s.quiet) {
      if (ig == 1) weightbanner(g.iopt);
      weightlines(ig, nn, raw, wgt);
    }
    if (csv) weightsrows(ig, nn, nbr, raw, wgt);
    noteweights(r.notes, ig, nn, raw, wgt);
    notevalues(r.notes, ig, avg.data(), r.months());
    if (r.sink != nullptr) {
      if (int code = r.sink->put(ig, avg.data())) r.sink->fail(code);
      stepprogress(progress, ig);
      continue;
    }
    char *line = header(g, ig);
    stamplabel(line, g.iopt);
    const std::array head{item(static_cast<const char *>(line), headerlen)};
    recordio::iowrite(r.unit, "(a)", head, false);
    mondat(avg.data(), g.nmon, g.iyr1, g.yrcap, r.unit, fmt);
    stepprogress(progress, ig);
  }
  endprogress(progress);
}

// What one grid point gives, made apart: its lines for the console and the
// weights file, its records, each up to the failure that ended them. The
// grid points of a chunk whose lines and records can go out with those of
// the grid point before them, on an output that can go records first, are
// a group: their lines and records follow those of the group's lead, in its
// blocks, so that a block written out is a chunk's and not a grid point's.
struct centre {
  recordio::recordblock console;
  recordio::recordblock csv;
  recordio::recordblock file;
  std::vector<float> series; // the smoothed series, for a sink
  int nn = 0;
  int nbr[maxnbr] = {};
  float raw[maxnbr] = {};
  float wgt[maxnbr] = {};
  bool nanvalues = false;  // a smoothed value is NaN (notevalues)
  bool nanweights = false; // a normalised weight is NaN (noteweights)
  bool negative = false;   // a raw weight is negative (noteweights)
  // The failure of the line or record after the last one held.
  int consolecode = 0;
  int csvcode = 0;
  int filecode = 0;
  // Memory ran out making it outside the editing of a line or record.
  bool nomemory = false;
  // Its group: it is the lead, `lead` grid points on, whose blocks hold its
  // lines and records (0: they are its own, and it leads the `members`
  // grid points of its group, itself the first). The lead's blocks hold
  // `consoleend` lines and `fileend` records up to its own last.
  int lead = 0;
  int members = 1;
  std::size_t consoleend = 0;
  std::size_t fileend = 0;
  std::size_t made = 0; // the bytes its making took, to plan blocks by

  // The run stops at this grid point before its lines: it has too many
  // neighbours, or it could not be made.
  bool stopsbefore() const { return nn > maxnbr || nomemory; }
  // Its making did not fail, nor made a line or record with a carriage
  // return: it can join a group, or lead one.
  bool whole() const {
    return !stopsbefore() && consolecode == 0 && csvcode == 0 && filecode == 0 &&
           file.plain == file.text.size() && console.plain == console.text.size();
  }
};

// Where the writing of the blocks stopped: at grid point ig, whose
// neighbourhood has nn members, with too many neighbours, without the
// memory to make it, or with the failure `code` of a write to the console,
// the weights file or the output file.
struct stop {
  enum kind { none, toomany, nomemory, console, csv, file };
  kind at = none;
  int ig = 0;
  int nn = 0;
  int code = 0;
};

// The formats of a run, parsed once on this thread: the cache of the
// statements is not for other threads.
struct formats {
  recordio::fmtprog report[std::size(reportformats)];
  recordio::fmtprog text; // "(a)"
  recordio::fmtprog year;
};

bool parseall(formats &f, std::string_view year) {
  for (std::size_t k = 0; k < std::size(reportformats); ++k) {
    if (recordio::parseformat(reportformats[k], f.report[k]) != 0) return false;
  }
  return recordio::parseformat("(a)", f.text) == 0 && recordio::parseformat(year, f.year) == 0;
}

#if defined(__x86_64__) || defined(__i386__)
// The prefetch for writing is an x86 extension of its own: CPUID leaf
// 0x80000001 sets ECX bit 8 where the processor has it.
#define QUEENS_WRITEPREFETCH __attribute__((target("prfchw")))
bool writeprefetch() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 8)) != 0;
}
#else
#define QUEENS_WRITEPREFETCH
bool writeprefetch() { return true; }
#endif

// A record sink that appends the record to its block as appendrecord does,
// then claims for writing the two cache lines that the next record or so
// will fill. A block is edited on one thread and written out on another,
// which last read the slot's storage, and a store into a line still shared
// with that thread's cache waits for it: claimed a record ahead, the lines
// come while the next record is edited. Processors without the prefetch for
// writing are left to the stores.
QUEENS_WRITEPREFETCH int appendclaiming(void *context, recordio::record &rec) {
  const int code = recordio::appendrecord(context, rec);
  static const bool claims = writeprefetch();
  const std::string &text = static_cast<const recordio::recordblock *>(context)->text;
  constexpr std::size_t line = 64;
  const std::size_t ahead = text.size() + 2 * line;
  if (claims && ahead + line < text.capacity()) {
    __builtin_prefetch(text.data() + ahead, 1);
    __builtin_prefetch(text.data() + ahead + line, 1);
  }
  return code;
}

// Edits one statement's items into `block`, as that statement would write them.
int edit(const recordio::fmtprog &prog, recordio::record &rec,
         std::span<const recordio::ioitem> items, recordio::recordblock &block) {
  block.startstatement();
  try {
    return recordio::editoutput(prog, rec, items, appendclaiming, &block);
  } catch (const std::bad_alloc &) {
    return recordio::err_no_buffer;
  }
}

// Grid point ig made apart, as the serial loop makes it, into c, its
// console lines and records appended to `console` and `file`: a failure
// ends its lines or records where the statements would have stopped.
// Throws std::bad_alloc when memory runs out outside the editing.
void makecentre(const smoothing_run &r, const formats &f, int ig, float *avg, recordio::record &rec,
                centre &c, recordio::recordblock &console, recordio::recordblock &file) {
  gridstore &g = r.g;
  c.consolecode = 0;
  c.csvcode = 0;
  c.filecode = 0;
  c.nomemory = false;
  smoothing::queenscase_indexed(r.index, g.coord.data(), g.npts, ig, c.nn, c.nbr, g.ptcap, maxnbr,
                                r.s.grid);
  if (c.nn > maxnbr) return;
  smoothing::queensdata(g.mdata.data(), avg, ig, g.nmon, c.nn, c.nbr, g.iopt, g.yrcap, g.ptcap,
                        maxnbr, c.raw, c.wgt, r.s.grid);
  runnotes values;
  notevalues(values, ig, avg, r.months());
  noteweights(values, ig, c.nn, c.raw, c.wgt);
  c.nanvalues = values.nanvalues.count > 0;
  c.nanweights = values.nanweights.count > 0;
  c.negative = values.negative.count > 0;

  if (!r.s.quiet) {
    auto toconsole = [&](int format, std::span<const recordio::ioitem> items) {
      return edit(f.report[format], rec, items, console);
    };
    if (ig == 1) c.consolecode = eachbannerline(g.iopt, toconsole);
    if (c.consolecode == 0) c.consolecode = eachweightline(ig, c.nn, c.raw, c.wgt, toconsole);
    if (c.consolecode != 0) return;
  }
  if (!r.s.weightsfile.empty()) {
    c.csvcode = eachweightsrow(ig, c.nn, c.nbr, c.raw, c.wgt, [&](const csvrow &row) {
      const std::array items{item(static_cast<const char *>(row.text), static_cast<int>(row.len))};
      return edit(f.text, rec, items, c.csv);
    });
    if (c.csvcode != 0) return;
  }

  if (r.sink != nullptr) {
    c.series.assign(avg, avg + r.months());
    return;
  }
  char *line = header(g, ig);
  stamplabel(line, g.iopt);
  const std::array head{item(static_cast<const char *>(line), headerlen)};
  c.filecode = edit(f.text, rec, head, file);
  if (c.filecode != 0) return;
  c.filecode = eachyear(avg, g.nmon, g.iyr1, [&](std::span<const recordio::ioitem> items) {
    return edit(f.year, rec, items, file);
  });
}

// The notes of grid point ig once its records are being written, as its
// making found them: of its weights, and of a NaN among its smoothed values.
void notewritten(const smoothing_run &r, const centre &c, int ig) {
  if (c.nanweights) r.notes.nanweights.add(ig);
  if (c.negative) r.notes.negative.add(ig);
  if (c.nanvalues) r.notes.nanvalues.add(ig);
}

// The records of about this many bytes go out before their console lines:
// enough that most of a write goes out in the large pieces that the unit
// gives the file.
constexpr std::size_t aheadbytes = std::size_t{1} << 20;

// Writes the made grid points of a block in order, with their notes and
// progress, until one stops the run: whatever fails, the console and the
// files show what the grid points written one after another show, where
// each grid point's console lines go out before its rows and records.
//
// Runs of grid points go out in one of two orders:
// - records first: on an output file that can be cut back (and no weights
//   file), the records of some aheadbytes of grid points in one write, then
//   their console lines in one write; a console that fails has the file cut
//   back to the grid points whose lines were all shown. The grid points are
//   made in groups then, a run of groups written a group's block at a time;
// - console lines first: the lines of grid points whose records the files'
//   buffers take without writing them out, and of the one after them, in
//   one write; then each grid point's rows and records. On an output that
//   can go records first this is a grid point that cannot, alone.
// A grid point with too many neighbours stops the run before its lines.
class blockwriter {
public:
  blockwriter(const smoothing_run &run, progressline &line)
      : r(run), progress(line),
        ahead(run.sink == nullptr && run.s.weightsfile.empty() &&
              recordio::iocancutback(run.unit)) {}

  // Whether runs may go records first, and grid points be made in groups.
  bool recordsahead() const { return ahead; }

  // Writes made[0..count), grid point ig0 the first.
  stop write(const std::vector<centre> &made, int ig0, int count);

private:
  const smoothing_run &r;
  progressline &progress;
  const bool ahead; // runs may go records first
  const std::vector<centre> *made = nullptr;
  int ig0 = 0;
  int count = 0;
  recordio::recordblock lines;                     // console lines of a run
  std::vector<std::size_t> upto;                   // lines.size() after each grid point of the run
  std::vector<const recordio::recordblock *> blocks; // the blocks of a run's write
  std::vector<int> leads;                            // the grid point whose block each is
  recordio::recordblock part;                        // the lines of a group up to a grid point

  const centre &at(int k) const { return (*made)[static_cast<std::size_t>(k)]; }
  // The lead of grid point k's group.
  const centre &leadof(int k) const { return at(k - at(k).lead); }
  // The lines and the records of grid point k's group before its own.
  std::size_t linesbefore(int k) const { return at(k).lead == 0 ? 0 : at(k - 1).consoleend; }
  std::size_t recordsbefore(int k) const { return at(k).lead == 0 ? 0 : at(k - 1).fileend; }
  // The grid point of the group led by grid point k that holds line or
  // record n of its block, by its end `of` (consoleend or fileend).
  int holding(int k, std::size_t n, std::size_t centre::*of) const {
    while (at(k).*of <= n) ++k;
    return k;
  }
  int ig(int k) const { return ig0 + k; }
  stop stopat(int k, stop::kind where, int code) const { return {where, ig(k), at(k).nn, code}; }

  // Grid point k is reached: the note of a grid point without a neighbour,
  // which comes before its lines.
  void reached(int k) { noteneighbours(r.notes, ig(k), at(k).nn); }
  // Grid point k's lines and records are all written.
  void written(int k) {
    reached(k);
    notewritten(r, at(k), ig(k));
    stepprogress(progress, ig(k));
  }

  int aheadend(int i) const;
  stop recordsfirst(int i, int j);
  int linesend(int i) const;
  stop linesfirst(int i, int j);
  stop rest(int k);
};

stop blockwriter::write(const std::vector<centre> &grid, int first, int n) {
  made = &grid;
  ig0 = first;
  count = n;
  for (int i = 0; i < count;) {
    if (at(i).nn > maxnbr) return stopat(i, stop::toomany, 0);
    if (at(i).nomemory) return stopat(i, stop::nomemory, recordio::err_no_buffer);
    int j = ahead ? aheadend(i) : i;
    stop s;
    if (j > i) {
      s = recordsfirst(i, j);
    } else {
      // A grid point that cannot go records first goes alone.
      j = ahead ? i + 1 : linesend(i);
      s = linesfirst(i, j);
    }
    if (s.at != stop::none) return s;
    i = j;
  }
  return {};
}

// The end of the run from grid point i on whose records may go out ahead of
// their console lines: about aheadbytes of records, none failed or holding a
// carriage return, none with too many neighbours.
int blockwriter::aheadend(int i) const {
  std::size_t bytes = 0;
  int j = i;
  // A group of several grid points was made of whole ones alone.
  for (; j < count && bytes < aheadbytes; j += at(j).members) {
    const centre &c = at(j);
    if (c.members == 1) {
      if (c.stopsbefore() || c.consolecode != 0 || c.csvcode != 0 || c.filecode != 0) break;
      if (c.file.plain != c.file.text.size()) break;
    }
    bytes += c.file.text.size();
  }
  return j;
}

// Writes the records of grid points i..j first, then their console lines.
stop blockwriter::recordsfirst(int i, int j) {
  const std::int64_t position = recordio::ioposition(r.unit);
  const std::int64_t line = recordio::ioplaceof(r.unit).line;
  blocks.clear();
  leads.clear();
  for (int k = i; k < j; k += at(k).members) {
    blocks.push_back(&at(k).file);
    leads.push_back(k);
  }
  // The writing stopped at record `record` of the block of group `block`,
  // a record of grid point `filestop`, which is j when every record went.
  std::size_t block = 0;
  std::size_t record = 0;
  const int filecode = recordio::iowriteblocks(r.unit, blocks, block, record);
  const int filestop = block < leads.size() ? holding(leads[block], record, &centre::fileend) : j;
  // One grid point after another, the lines of every grid point up to the
  // one whose records failed are shown, its own too: they go before its
  // records. Not those of a grid point that an interrupt met before its
  // first record: the interrupt would have ended the run at its lines.
  const bool beforelines =
      filecode == recordio::io_interrupted && record == recordsbefore(filestop);
  const int shownend = filecode == 0 ? j : filestop + (beforelines ? 0 : 1);
  blocks.clear();
  leads.clear();
  for (int k = i; k < shownend; k += at(k).members) {
    leads.push_back(k);
    if (k + at(k).members <= shownend) {
      blocks.push_back(&at(k).console);
      continue;
    }
    // The group's lines up to grid point shownend - 1, its last shown.
    const recordio::recordblock &all = at(k).console;
    const std::size_t n = at(shownend - 1).consoleend;
    const std::size_t bytes = n != 0 ? all.ends[n - 1] : 0;
    part.clear();
    part.text.assign(all.text, 0, bytes);
    part.ends.assign(all.ends.begin(), all.ends.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t start : all.starts) {
      if (start < n) part.starts.push_back(start);
    }
    part.plain = std::min(all.plain, bytes);
    blocks.push_back(&part);
  }
  // The lines stopped at line `failedline` of the block of group `failed`,
  // a line of grid point `lines`, shownend when all went.
  std::size_t failed = 0;
  std::size_t failedline = 0;
  const int consolecode = recordio::iowriteblocks(recordio::star, blocks, failed, failedline);
  // The grid point that stops the run (j when none does): the first whose
  // lines failed, else the one whose records failed. The file keeps the
  // records of the grid points before it, whose lines were all shown.
  const int last = consolecode == 0        ? filestop
                   : failed < leads.size() ? holding(leads[failed], failedline, &centre::consoleend)
                                           : shownend;
  if (consolecode != 0) {
    std::int64_t kept = position;
    std::int64_t keptlines = line;
    for (int k = i; k < last; k += at(k).members) {
      const recordio::recordblock &file = at(k).file;
      // The records of the grid points before `last`, of a group it is in too.
      const std::size_t n = k + at(k).members <= last ? file.size() : at(last - 1).fileend;
      kept += static_cast<std::int64_t>(n != 0 ? file.ends[n - 1] : 0);
      keptlines += static_cast<std::int64_t>(n);
    }
    recordio::iocutback(r.unit, kept, keptlines);
  }
  for (int k = i; k < last; ++k) written(k);
  if (last == j) return {};
  reached(last);
  if (consolecode != 0) return stopat(last, stop::console, consolecode);
  if (beforelines) return stopat(last, stop::console, filecode);
  notewritten(r, at(last), ig(last));
  return stopat(last, stop::file, filecode);
}

// The end of the run from grid point i on whose console lines go out in
// one write: those whose records the files' buffers take without writing
// them out, and the one after them, whose records may write them out or
// whose failure ends the run. Not past one with too many neighbours.
int blockwriter::linesend(int i) const {
  const bool csv = !r.s.weightsfile.empty();
  std::size_t room = recordio::ioroom(r.unit);
  std::size_t csvroom = csv ? recordio::ioroom(weightsunit) : 0;
  // A sink takes so many grid points before it writes.
  std::size_t points = r.sink != nullptr ? r.sink->room() : 0;
  int j = i;
  while (j < count) {
    const centre &c = at(j);
    if (c.stopsbefore()) break;
    ++j;
    if (c.consolecode != 0 || c.csvcode != 0 || c.filecode != 0) break;
    const std::size_t rows = csv ? c.csv.text.size() : 0;
    if (rows > csvroom) break;
    if (r.sink != nullptr) {
      if (points-- == 0) break;
    } else {
      if (c.file.text.size() > room) break;
      room -= c.file.text.size();
    }
    csvroom -= rows;
  }
  return j;
}

// Writes the console lines of grid points i..j in one write, then each
// grid point's rows and records.
stop blockwriter::linesfirst(int i, int j) {
  lines.clear();
  upto.clear();
  for (int k = i; k < j; ++k) {
    const recordio::recordblock &shown = at(k).console;
    const std::size_t base = lines.text.size();
    const bool plain = lines.plain == base && shown.plain == shown.text.size();
    lines.text.append(shown.text, 0, shown.size() != 0 ? shown.ends.back() : 0);
    for (std::size_t end : shown.ends) lines.ends.push_back(base + end);
    if (plain) lines.plain = lines.text.size();
    upto.push_back(lines.size());
  }
  std::size_t failed = 0;
  const int code = recordio::iowriterecords(recordio::star, lines, &failed);
  // The grid point whose line failed stops the run after those before it.
  const auto failing = std::upper_bound(upto.begin(), upto.end(), failed) - upto.begin();
  const int last = code == 0 ? j : i + static_cast<int>(failing);
  for (int k = i; k < last; ++k) {
    if (stop s = rest(k); s.at != stop::none) return s;
  }
  if (code == 0) return {};
  reached(last);
  return stopat(last, stop::console, code);
}

// Grid point k once its console lines are shown: its rows and records, or
// the failure that ended its lines, its rows or its records.
stop blockwriter::rest(int k) {
  const centre &c = at(k);
  reached(k);
  if (c.consolecode != 0) return stopat(k, stop::console, c.consolecode);
  if (!r.s.weightsfile.empty()) {
    if (int code = recordio::iowriterecords(weightsunit, c.csv)) return stopat(k, stop::csv, code);
    if (c.csvcode != 0) return stopat(k, stop::csv, c.csvcode);
  }
  notewritten(r, c, ig(k));
  if (r.sink != nullptr) {
    if (int code = r.sink->put(ig(k), c.series.data())) return stopat(k, stop::file, code);
    stepprogress(progress, ig(k));
    return {};
  }
  if (int code = recordio::iowriterecords(r.unit, c.file)) return stopat(k, stop::file, code);
  if (c.filecode != 0) return stopat(k, stop::file, c.filecode);
  stepprogress(progress, ig(k));
  return {};
}

// Blocks are planned from the bytes a grid point takes. Before any is made,
// a record is taken to need about recordbytes (a year under (i5,12f7.2)
// takes 90 with its line end, the header line 101), or the format's longest
// year record when that is longer, and a grid point's console lines
// linesbytes (two of 78 characters, after the banner for the first);
// afterwards, the most a grid point of the block before took.
constexpr std::size_t recordbytes = 96;
constexpr std::size_t linesbytes = 256;
// A grid point is made apart only when its records, at this many bytes
// each or the length of the format's year records, fit a block: a longer
// span of years, or longer records, go one statement at a time.
constexpr std::size_t longestrecord = 128;
// Past this many threads, giving pages back at once only contends.
constexpr int givebackthreads = 4;

// A thread takes the grid points of a block a chunk at a time, a chunk
// taking about a block's bytes shared among the threads, within these
// bounds (at least one grid point): the handing out, under a lock that all
// the threads share, stays a small part of the work also where grid points
// are small, and there are chunks enough for every thread where they are
// large. On few threads the larger chunks pay: the neighbouring grid points
// of a chunk read many of the same series, which stay in their thread's
// cache.
constexpr std::size_t minchunkbytes = std::size_t{64} << 10;
constexpr std::size_t maxchunkbytes = std::size_t{256} << 10;

// The blocks of grid points in flight, a ring of `slots`: block n stands
// in slot n % slots. The thread that writes (write(), thread 0) writes the
// blocks in order, each once all its grid points are made, making some of
// them, or of the blocks after it, itself while it waits, and then plans in
// its slot the block `slots` further on; every other thread (make()) makes the grid points of the
// oldest blocks that have some left, a chunk at a time, and sleeps while
// none has. On one thread write() makes every grid point itself. Each
// block takes two thirds of `bytes`, as a block of lines does; six slots
// rather than three let the other threads make blocks further ahead while
// the writing thread writes, which on many threads waited for the last grid
// points of the block it was to write next.
class blockring {
public:
  static constexpr int slots = 6;

  // With `groups`, the grid points of a chunk are made in groups.
  blockring(const smoothing_run &run, const formats &edits, int threads, std::size_t bytes,
            bool groups)
      : r(run), f(edits), perblock(bytes / 3 * 2), grouped(groups),
        recs(static_cast<std::size_t>(threads)), avgs(static_cast<std::size_t>(threads)) {}

  // Plans the first blocks, each grid point taken to need `estimate` bytes.
  // Throws std::bad_alloc.
  void plan(std::size_t estimate) {
    const std::size_t bytes = std::clamp(perblock / recs.size(), minchunkbytes, maxchunkbytes);
    chunk = static_cast<int>(std::clamp<std::size_t>(bytes / std::max<std::size_t>(estimate, 1), 1,
                                                     static_cast<std::size_t>(r.g.npts)));
    const auto nmon = static_cast<std::size_t>(std::max(r.g.nmon, 0));
    for (std::vector<float> &avg : avgs) avg.assign(nmon, 0.0f);
    for (int n = 0; n < slots && planned(n, estimate); ++n) {
    }
  }

  // Writes every block in order until one stops the run; then lets the
  // other threads end.
  stop write(blockwriter &writer) {
    stop stopped;
    for (int n = 0; n < planends; ++n) {
      block &b = slot(n);
      makeall(n);
      stopped = writer.write(b.made, b.first, b.count);
      if (stopped.at != stop::none) break;
      std::size_t per = 0;
      for (int i = 0; i < b.count; ++i)
        per = std::max(per, b.made[static_cast<std::size_t>(i)].made);
      planned(n + slots, per);
    }
    end();
    return stopped;
  }

  // Makes grid points of the blocks planned until the writing ends.
  void make() {
    for (int n = 0;;) {
      {
        // The oldest block from n on with grid points to hand out.
        std::unique_lock lock(handout);
        for (;;) {
          if (over) return;
          if (n >= planends) {
            more.wait(lock);
            continue;
          }
          const block &b = slot(n);
          if (b.number == n && b.handed < b.count) break;
          ++n; // written already, or handed out
        }
      }
      makechunk(n);
    }
  }

  // Ends the writing: the other threads stop making.
  void end() {
    {
      const std::lock_guard lock(handout);
      over = true;
    }
    more.notify_all();
  }

private:
  // A slot: its grid points, and under handout what is planned in it.
  struct block {
    std::vector<centre> made;
    int number = -1; // the block the slot holds
    int first = 0;   // its first grid point
    int count = 0;   // its grid points
    int handed = 0;  // those handed out to be made
    int done = 0;    // those made
  };
  // A record's position and length change with every character: each
  // thread's stands on cache lines of its own.
  struct alignas(64) threadrecord {
    recordio::record rec;
  };

  const smoothing_run &r;
  const formats &f;
  const std::size_t perblock; // bytes of a block's made grid points
  const bool grouped;
  // The grid points handed out at a time, from the first estimate: the
  // same for every block, so that the grid points that lead groups, whose
  // blocks keep the room that a group took, are the same ones.
  int chunk = 1;
  block ring[slots];
  int planends = 0; // the blocks planned (under handout)
  int nextfirst = 1;
  bool over = false; // the writing has ended (under handout)
  std::mutex handout;
  std::condition_variable more; // a block is planned, or the writing has ended
  std::condition_variable finished; // a block's grid points are all made
  std::vector<threadrecord> recs;
  std::vector<std::vector<float>> avgs;

  block &slot(int n) { return ring[n % slots]; }

  // Plans block n in its slot, which its block before has left, with as many
  // grid points as fit at `per` bytes each; false when none is left.
  // Throws std::bad_alloc.
  bool planned(int n, std::size_t per) {
    const int npts = r.g.npts;
    if (nextfirst > npts) return false;
    const std::size_t fit = perblock / std::max<std::size_t>(per, 1);
    const int count = static_cast<int>(
        std::clamp<std::size_t>(fit, 1, static_cast<std::size_t>(npts - nextfirst + 1)));
    block &b = slot(n);
    if (b.made.size() < static_cast<std::size_t>(count)) {
      b.made.resize(static_cast<std::size_t>(count));
    }
    {
      const std::lock_guard lock(handout);
      b.number = n;
      b.first = nextfirst;
      b.count = count;
      b.handed = 0;
      b.done = 0;
      planends = n + 1;
    }
    more.notify_one(); // the thread woken wakes the next (makechunk)
    nextfirst += count;
    return true;
  }

  // Makes grid points until those of block n are all made: its own, and
  // while other threads make the last of them, those of the blocks after it.
  void makeall(int n) {
    block &b = slot(n);
    for (;;) {
      if (makechunk(n)) continue;
      {
        const std::lock_guard lock(handout);
        if (b.done == b.count) return;
      }
      int later = n + 1;
      while (later < planends && !makechunk(later)) ++later;
      if (later == planends) break;
    }
    std::unique_lock lock(handout);
    finished.wait(lock, [&b] { return b.done == b.count; });
  }

  // Makes grid point ig into c on thread t, its console lines and records
  // appended to `console` and `file`, its own blocks emptied.
  void makeinto(centre &c, int ig, std::size_t t, recordio::recordblock &console,
                recordio::recordblock &file) {
    c.console.clear();
    c.csv.clear();
    c.file.clear();
    c.series.clear();
    try {
      makecentre(r, f, ig, avgs[t].data(), recs[t].rec, c, console, file);
    } catch (const std::bad_alloc &) {
      c.nomemory = true;
    }
  }

  // Makes grid point ig into c's own blocks on thread t.
  void made(centre &c, int ig, std::size_t t) {
    makeinto(c, ig, t, c.console, c.file);
    c.consoleend = c.console.size();
    c.fileend = c.file.size();
    c.made = c.console.text.size() + c.csv.text.size() + c.file.text.size() +
             c.series.size() * sizeof(float) +
             (c.console.size() + c.csv.size() + c.file.size()) * sizeof(std::size_t);
  }

  // Makes grid point ig on thread t into the blocks of the group that
  // `lead` leads, which it joins; false, the blocks as they were, when it
  // is not whole.
  bool joined(centre &lead, centre &c, int ig, std::size_t t) {
    struct mark {
      std::size_t text, ends, starts, plain;
    };
    auto marked = [](const recordio::recordblock &b) {
      return mark{b.text.size(), b.size(), b.starts.size(), b.plain};
    };
    auto back = [](recordio::recordblock &b, const mark &m) {
      b.text.resize(m.text);
      b.ends.resize(m.ends);
      b.starts.resize(m.starts);
      b.plain = m.plain;
    };
    const mark console = marked(lead.console);
    const mark file = marked(lead.file);
    makeinto(c, ig, t, lead.console, lead.file);
    const bool whole = c.whole() && lead.console.plain == lead.console.text.size() &&
                       lead.file.plain == lead.file.text.size();
    if (!whole) {
      back(lead.console, console);
      back(lead.file, file);
      return false;
    }
    c.consoleend = lead.console.size();
    c.fileend = lead.file.size();
    c.made =
        lead.console.text.size() - console.text + lead.file.text.size() - file.text +
        (lead.console.size() - console.ends + lead.file.size() - file.ends) * sizeof(std::size_t);
    return true;
  }

  // Makes the next chunk of block n's grid points that is not handed out
  // yet; false when none is left.
  bool makechunk(int n) {
    block &b = slot(n);
    int from = 0;
    int to = 0;
    bool left = false;
    {
      const std::lock_guard lock(handout);
      if (b.number != n || b.handed == b.count) return false;
      from = b.handed;
      to = std::min(b.count, from + chunk);
      b.handed = to;
      left = to < b.count;
    }
    // A thread that finds work left wakes one more to it, so that the
    // thread that writes does not wake them all.
    if (left) more.notify_one();
    const auto t = static_cast<std::size_t>(omp_get_thread_num());
    int lead = -1; // the grid point whose group the next may join
    for (int i = from; i < to; ++i) {
      centre &c = b.made[static_cast<std::size_t>(i)];
      c.lead = 0;
      c.members = 1;
      if (lead >= 0 && joined(b.made[static_cast<std::size_t>(lead)], c, b.first + i, t)) {
        c.lead = i - lead;
        ++b.made[static_cast<std::size_t>(lead)].members;
        continue;
      }
      made(c, b.first + i, t);
      lead = grouped && c.whole() ? i : -1;
    }
    bool whole = false;
    {
      const std::lock_guard lock(handout);
      b.done += to - from;
      whole = b.done == b.count;
    }
    if (whole) finished.notify_all();
    return true;
  }
};

// Smooths and writes every grid point block by block on `threads` threads;
// false, having done nothing, when the run is not one to be made apart.
bool parallel(const smoothing_run &r, int threads) {
  gridstore &g = r.g;
  if (g.npts < 2) return false;
  progressline progress;
  // Memory that runs out, as the run is set up or made, ends it with the
  // report of the write.
  try {
    formats f;
    // A sink takes no year records.
    if (!parseall(f, r.sink != nullptr ? "(a)" : std::string_view(g.fmt, fmtlen))) return false;
    // A grid point's records and each thread's series must fit a block.
    const std::size_t bytes = blockbytes(tablebytes(g));
    const auto nmon = static_cast<std::size_t>(std::max(g.nmon, 0));
    const auto records = static_cast<std::size_t>(1 + yearrecords(g.nmon));
    if (nmon * sizeof(float) * static_cast<std::size_t>(threads) > bytes) return false;
    // The year records of the format, with their line ends: a format whose
    // records fail is left to the statements.
    std::int64_t longest = 0;
    if (yearrecordlength(std::string_view(g.fmt, fmtlen), longest) != 0) return false;
    const auto yearbytes = static_cast<std::size_t>(longest) + 1;
    if (records * std::max(longestrecord, yearbytes) > bytes) return false;

    blockwriter writer(r, progress);
    blockring ring(r, f, threads, bytes, writer.recordsahead());
    progress = startprogress("smoothing", g.npts);
    ring.plan(records * std::max(recordbytes, yearbytes) + linesbytes);
    stop stopped;
    if (threads < 2) {
      stopped = ring.write(writer);
    } else {
      const signalsheld held;
      std::atomic<bool> nomemory{false};
#pragma omp parallel num_threads(threads)
      {
        try {
          if (omp_get_thread_num() == 0) {
            held.release();
            stopped = ring.write(writer);
          } else {
            ring.make();
          }
        } catch (const std::bad_alloc &) {
          nomemory.store(true, std::memory_order_relaxed);
          ring.end();
        }
      }
      if (nomemory.load(std::memory_order_relaxed)) throw std::bad_alloc();
    }
    // The grid point where the writing stopped ends the run as the
    // statement there would have ended it.
    if (stopped.at == stop::toomany) endtoomany(g, stopped.ig, r.s.grid);
    if (stopped.at == stop::nomemory) throw std::bad_alloc();
    if (stopped.at == stop::console) {
      recordio::iosettle(stopped.code, "WRITE", recordio::star, false, false);
    }
    if (stopped.at == stop::csv) {
      recordio::iosettle(stopped.code, "WRITE", weightsunit, false, false);
    }
    if (stopped.at == stop::file && r.sink != nullptr) r.sink->fail(stopped.code);
    if (stopped.at == stop::file) recordio::iosettle(stopped.code, "WRITE", r.unit, false, false);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "WRITE", r.unit);
  }
  endprogress(progress);
  return true;
}

} // namespace

void smoothall(gridstore &g, int unit, const settings &s, runnotes &notes,
               const seriessink *sink) {
  // The neighbourhoods are found through an index of the positions, with
  // the very result of a scan of every grid point for every centre.
  smoothing::queensindex index;
  try {
    smoothing::queensindexbuild(index, g.coord.data(), g.npts, g.ptcap, s.grid);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "Building the index of the grid positions");
  }
  const smoothing_run r{g, unit, s, notes, index, sink};
  const int threads = runthreads();
  if (!parallel(r, threads)) serial(r);
  // The store is read no more: a few threads give its pages back at once,
  // which the end of the process would give back on one.
  withio(
      threads, [] {},
      [&g] {
        const int k = omp_get_thread_num();
        const int parts = std::min(omp_get_num_threads(), givebackthreads);
        if (k < parts) {
          g.mdata.giveback(k, parts);
          g.header.giveback(k, parts);
        }
      });
}

} // namespace driver
