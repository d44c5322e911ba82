// The main program: the dialogue, the loading, the smoothing of every grid point, the stop.
#include "driver/queensmain.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "console/console.h"
#include "driver/blank.h"
#include "driver/inputfiles.h"
#include "driver/seriesfile.h"
#include "driver/weightreport.h"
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

// Asks for the name of an input file until one opens.
void askinput(gridstore &g, std::string_view fmt) {
  const std::array answer{item(g.fname, namelen)};
  do {
    blank(g.fname, namelen);
    prompt(fmt);
    recordio::ioread(star, "(a)", answer, false, false);
  } while (recordio::ioopen(unit, std::string_view(g.fname, namelen), "OLD", true) !=
           recordio::outcome_done);
}

// Asks for an integer until one is read. Once the console input has ended
// for good no answer can come: the read is made once more without its error
// branch, which ends the run with the report for the end of the input.
void askint(std::string_view fmt, int &v) {
  const std::array answer{item(v)};
  for (;;) {
    prompt(fmt);
    if (recordio::ioread(star, recordio::listdirected, answer, true, false) ==
        recordio::outcome_done) {
      return;
    }
    if (console::input_ended()) {
      recordio::ioread(star, recordio::listdirected, answer, false, false);
      return;
    }
  }
}

std::string coordtext(float v) {
  char text[32];
  auto res = std::to_chars(text, text + sizeof text, v);
  return std::string(text, res.ptr);
}

// A neighbourhood larger than the list can hold ends the run.
[[noreturn]] void toomany(const gridstore &g, int ig) {
  const auto col = static_cast<std::size_t>(g.ptcap);
  const float x0 = g.coord[static_cast<std::size_t>(ig - 1)];
  const float y0 = g.coord[col + static_cast<std::size_t>(ig - 1)];
  const std::string where = "Grid point " + std::to_string(ig) + " at (" + coordtext(x0) + ", " +
                            coordtext(y0) + ") has " + std::to_string(g.nn) +
                            " grid points in its queen's case neighbourhood; at most " +
                            std::to_string(maxnbr) + " fit the neighbour list.";
  const bool unshifted = x0 + 0.5f == x0 || x0 + (-0.5f) == x0 || y0 + 0.5f == y0 ||
                         y0 + (-0.5f) == y0;
  const std::string_view cause =
      unshifted ? "Its coordinates are too large for a shift of 0.5 to change them."
                : "More than one grid point stands at one of its neighbouring positions.";
  const std::array<std::string_view, 2> lines{where, cause};
  recordio::iofail(lines);
}

} // namespace

void queensmain(gridstore &g) {
  // Coordinate file.
  askinput(g, "(/1x,'Enter the gridded data coordinate file name',t50,'==> ',$)");
  readcoords(g);
  const std::array count{item(g.npts)};
  recordio::iowrite(star, "(1x,'Number of grid points to process: ',i5)", count, false);
  recordio::ioclose(unit);

  // Monthly data file, years and record format.
  askinput(g, "(/1x,'Enter the gridded monthly data file name',t50,'==> ',$)");
  askint("(1x,'     Enter monthly data first year',t50,'==> ',$)", g.iyr1);
  askint("(1x,'     Enter monthly data last year',t50,'==> ',$)", g.iyr2);
  // 32-bit arithmetic, wrapping as the integers of the data files do.
  g.nmon = static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(g.iyr2) - static_cast<std::uint32_t>(g.iyr1)) * 12u + 12u);
  blank(g.fmt, fmtlen);
  prompt("(1x,'Enter the monthly data format, e.g. (i5,12f7.2)',t50,'==> ',$)");
  const std::array fmtanswer{item(g.fmt, fmtlen)};
  recordio::ioread(star, "(a)", fmtanswer, false, false);

  try {
    size_months(g);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "READ", unit);
  }
  readmonthly(g);
  recordio::ioclose(unit);

  // Output file.
  blank(g.outname, namelen);
  prompt("(/1x,'Enter Queens Case monthly output file',t50,'==> ',$)");
  const std::array outanswer{item(g.outname, namelen)};
  recordio::ioread(star, "(a)", outanswer, false, false);
  recordio::ioopen(unit, std::string_view(g.outname, namelen), "UNKNOWN", false);

  // Weighting option.
  askint("(/1x,'Entered Queens Case weighted mean option'"
         "/1x,'Unweighted (Arithmetic) mean              (0)'"
         "/1x,'Weighted by r with center grid point      (1)'"
         "/1x,'Weighted by r*r with center grid point    (2)',t50,'==> ',$)",
         g.iopt);

  // Smooth every grid point and write its block. The neighbourhoods are
  // found through an index of the positions, with the very result of a scan
  // of every grid point for every centre.
  smoothing::queensindex index;
  try {
    smoothing::queensindexbuild(index, g.coord.data(), g.npts, g.ptcap);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "WRITE", unit);
  }
  const std::string_view fmt(g.fmt, fmtlen);
  for (int ig = 1; ig <= g.npts; ++ig) {
    smoothing::queenscase_indexed(index, g.coord.data(), g.npts, ig, g.nn, g.nbr, g.ptcap, maxnbr);
    if (g.nn > maxnbr) toomany(g, ig);
    float raw[maxnbr];
    float wgt[maxnbr];
    smoothing::queensdata(g.mdata.data(), g.avg.data(), ig, g.nmon, g.nn, g.nbr, g.iopt, g.yrcap,
                          g.ptcap, maxnbr, raw, wgt);
    if (ig == 1) weightbanner(g.iopt);
    weightlines(ig, g.nn, raw, wgt);
    char *line = header(g, ig);
    stamplabel(line, g.iopt);
    const std::array head{item(static_cast<const char *>(line), headerlen)};
    recordio::iowrite(unit, "(a)", head, false);
    mondat(g.avg.data(), g.nmon, g.iyr1, g.yrcap, unit, fmt);
  }
  recordio::ioclose(unit);

  recordio::iowrite(star, "(/)", {}, false);
  recordio::iopause("*** stop Lorvantessim ***");
  recordio::iostop(" ");
}

} // namespace driver
