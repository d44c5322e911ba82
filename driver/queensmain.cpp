// The main program: the dialogue, the loading, the smoothing of every grid point, the stop.
#include "driver/queensmain.h"

#include <algorithm>
#include <cstddef>
#include <array>
#include <charconv>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "driver/blank.h"
#include "driver/inputfiles.h"
#include "driver/runnotes.h"
#include "driver/seriesfile.h"
#include "driver/weightreport.h"
#include "driver/weightsfile.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"
#include "smoothing/queenscase_indexed.h"
#include "smoothing/queensindex.h"
#include "smoothing/queensdata.h"

namespace driver {

using recordio::item;
using recordio::star;

namespace {

constexpr int unit = 10;

void prompt(std::string_view fmt) { recordio::iowrite(star, fmt, {}, false); }

// A field filled from an answer given on the command line, which fits it.
void setanswer(char *field, int n, const std::string &answer) {
  blank(field, n);
  answer.copy(field, static_cast<std::size_t>(n));
}

// Asks for the name of an input file until one opens, saying why each name
// that does not open fails. A name given on the command line has opened
// when the run started: it is not asked for.
void askinput(gridstore &g, std::string_view fmt, const std::optional<std::string> &given) {
  if (given) {
    setanswer(g.fname, namelen, *given);
    recordio::ioopen(unit, std::string_view(g.fname, namelen), "OLD", false);
    return;
  }
  const std::array answer{item(g.fname, namelen)};
  for (;;) {
    blank(g.fname, namelen);
    prompt(fmt);
    recordio::ioread(star, "(a)", answer, false, false);
    if (recordio::ioopen(unit, std::string_view(g.fname, namelen), "OLD", true) ==
        recordio::outcome_done) {
      return;
    }
    const recordio::iofailure &f = recordio::iolastfailure();
    recordio::iodiagnostic(f.file[0] == '\0' ? std::string("no file name given")
                                             : "cannot open '" + std::string(f.file) + "': " +
                                                   std::string(recordio::iofaulttext(f.code)));
  }
}

// Asks for an integer until one is read. Once the console input has ended
// for good no answer can come: the read is made once more without its error
// branch, which ends the run with the report for the end of the input.
void askint(std::string_view fmt, int &v, const std::optional<std::int32_t> &given) {
  if (given) {
    v = *given;
    return;
  }
  const std::array answer{item(v)};
  for (;;) {
    prompt(fmt);
    if (recordio::ioread(star, recordio::listdirected, answer, true, false) ==
        recordio::outcome_done) {
      return;
    }
    if (recordio::ioinputended()) {
      recordio::ioread(star, recordio::listdirected, answer, false, false);
      return;
    }
  }
}

// Reads a character answer into its field, unless the command line gave it.
void asktext(std::string_view fmt, char *field, int n, const std::optional<std::string> &given) {
  if (given) {
    setanswer(field, n, *given);
    return;
  }
  blank(field, n);
  prompt(fmt);
  const std::array answer{item(field, n)};
  recordio::ioread(star, "(a)", answer, false, false);
}

std::string coordtext(float v) {
  char text[32];
  auto res = std::to_chars(text, text + sizeof text, v);
  return std::string(text, res.ptr);
}

// A neighbourhood larger than the list can hold ends the run.
[[noreturn]] void toomany(const gridstore &g, int ig, const smoothing::settings &grid) {
  const auto col = static_cast<std::size_t>(g.ptcap);
  const float x0 = g.coord[static_cast<std::size_t>(ig - 1)];
  const float y0 = g.coord[col + static_cast<std::size_t>(ig - 1)];
  const std::string where = "Grid point " + std::to_string(ig) + " at (" + coordtext(x0) + ", " +
                            coordtext(y0) + ") has " + std::to_string(g.nn) +
                            " grid points in its queen's case neighbourhood; at most " +
                            std::to_string(maxnbr) + " fit the neighbour list.";
  const float d = grid.spacing;
  const float xp = x0 + d;
  const float xm = x0 + (-d);
  const bool unshifted = xp == x0 || xm == x0 || y0 + d == y0 || y0 + (-d) == y0;
  // Across the date line a shift east can reach the longitude of one west,
  // or the centre's own.
  const float xpw = xp + (-360.0f);
  const float xmw = xm + 360.0f;
  const bool rewrapped = grid.wrap && (xpw == xm || xmw == xp || xpw == x0 || xmw == x0);
  const std::string spacing = coordtext(d);
  const std::string cause =
      unshifted ? "Its coordinates are too large for a shift of " + spacing + " to change them."
      : rewrapped
          ? "With the longitude wrap, shifts of " + spacing + " east and west reach one longitude."
          : "More than one grid point stands at one of its neighbouring positions.";
  const std::array<std::string_view, 2> lines{where, cause};
  recordio::iofail(lines);
}

} // namespace

void queensmain(gridstore &g, const settings &s) {
  const bool quiet = s.quiet;
  runnotes notes;

  // Coordinate file.
  askinput(g, "(/1x,'Enter the gridded data coordinate file name',t50,'==> ',$)", s.coords);
  readcoords(g);
  if (!quiet) {
    const std::array count{item(g.npts)};
    recordio::iowrite(star, "(1x,'Number of grid points to process: ',i5)", count, false);
  }
  recordio::ioclose(unit);

  // Monthly data file, years and record format.
  askinput(g, "(/1x,'Enter the gridded monthly data file name',t50,'==> ',$)", s.data);
  askint("(1x,'     Enter monthly data first year',t50,'==> ',$)", g.iyr1, s.firstyear);
  askint("(1x,'     Enter monthly data last year',t50,'==> ',$)", g.iyr2, s.lastyear);
  // 32-bit arithmetic, wrapping as the integers of the data files do.
  g.nmon = static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(g.iyr2) - static_cast<std::uint32_t>(g.iyr1)) * 12u + 12u);
  asktext("(1x,'Enter the monthly data format, e.g. (i5,12f7.2)',t50,'==> ',$)", g.fmt, fmtlen,
          s.format);

  try {
    size_months(g);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "Sizing the store for the monthly data");
  }
  readmonthly(g, notes);
  recordio::ioclose(unit);

  // Output file.
  asktext("(/1x,'Enter Queens Case monthly output file',t50,'==> ',$)", g.outname, namelen,
          s.output);
  recordio::ioopen(unit, std::string_view(g.outname, namelen), "UNKNOWN", false);

  // Weighting option.
  askint("(/1x,'Entered Queens Case weighted mean option'"
         "/1x,'Unweighted (Arithmetic) mean              (0)'"
         "/1x,'Weighted by r with center grid point      (1)'"
         "/1x,'Weighted by r*r with center grid point    (2)',t50,'==> ',$)",
         g.iopt, s.weighting);

  // Smooth every grid point and write its block. The neighbourhoods are
  // found through an index of the positions, with the very result of a scan
  // of every grid point for every centre.
  smoothing::queensindex index;
  try {
    smoothing::queensindexbuild(index, g.coord.data(), g.npts, g.ptcap);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "Building the index of the grid positions");
  }
  const bool csv = !s.weightsfile.empty();
  if (csv) weightsopen(s.weightsfile);
  const std::string_view fmt(g.fmt, fmtlen);
  progressline progress = startprogress("smoothing", g.npts);
  for (int ig = 1; ig <= g.npts; ++ig) {
    smoothing::queenscase_indexed(index, g.coord.data(), g.npts, ig, g.nn, g.nbr, g.ptcap, maxnbr,
                                  s.grid);
    if (g.nn > maxnbr) toomany(g, ig, s.grid);
    if (g.nn == 1) notes.alone.add(ig);
    float raw[maxnbr];
    float wgt[maxnbr];
    smoothing::queensdata(g.mdata.data(), g.avg.data(), ig, g.nmon, g.nn, g.nbr, g.iopt, g.yrcap,
                          g.ptcap, maxnbr, raw, wgt, s.grid);
    if (!quiet) {
      if (ig == 1) weightbanner(g.iopt);
      weightlines(ig, g.nn, raw, wgt);
    }
    if (csv) weightsrows(ig, g.nn, g.nbr, raw, wgt);
    noteweights(notes, ig, g.nn, raw, wgt);
    notevalues(notes, ig, g.avg.data(), std::ptrdiff_t{12} * yearrecords(g.nmon));
    char *line = header(g, ig);
    stamplabel(line, g.iopt);
    const std::array head{item(static_cast<const char *>(line), headerlen)};
    recordio::iowrite(unit, "(a)", head, false);
    mondat(g.avg.data(), g.nmon, g.iyr1, g.yrcap, unit, fmt);
    stepprogress(progress, ig);
  }
  endprogress(progress);
  recordio::ioclose(unit);
  if (csv) weightsclose();
  summarize(notes, g.npts, g.iopt, s.grid.spacing);

  if (batch(s)) recordio::iostop(" ");
  recordio::iowrite(star, "(/)", {}, false);
  recordio::iopause("*** stop Lorvantessim ***");
  recordio::iostop(" ");
}

} // namespace driver
