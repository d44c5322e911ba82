// The main program: the dialogue, the loading, the smoothing of every grid point, the stop.
#include "driver/queensmain.h"

#include <algorithm>
#include <cstddef>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "driver/blank.h"
#include "driver/inputfiles.h"
#include "driver/netcdfrun.h"
#include "driver/runnotes.h"
#include "driver/samefile.h"
#include "driver/smoothrun.h"
#include "driver/weightsfile.h"
#include "netcdf/filekind.h"
#include "recordio/iocodes.h"
#include "recordio/record.h"
#include "recordio/statements.h"

namespace driver {

using recordio::item;
using recordio::star;

namespace {

void prompt(std::string_view fmt) { recordio::iowrite(star, fmt, {}, false); }

// A field filled from an answer given on the command line, which fits it.
void setanswer(char *field, int n, const std::string &answer) {
  blank(field, n);
  answer.copy(field, static_cast<std::size_t>(n));
}

// An input typed at its question that an output of the command line would
// write over ends the run as that output's refusal does, before it is read.
void refuseoverwriting(const settings &s, std::string_view input, std::string_view role) {
  const runfile outputs[] = {{givenname(s.output), {}, "--output"},
                             {s.weightsfile, {}, "--weights-file"}};
  if (const runfile *out = writtenover(input, outputs)) {
    recordio::iodiagnostic(recordio::diagnostic::fault,
                           std::string(out->option) + ": '" + std::string(out->name) + "' is " +
                               std::string(role) + " '" + std::string(unpadded(input)) + "'");
    recordio::ioend(2);
  }
}

// A question of the dialogue: its prompt, what it asks for and the option
// that answers it instead.
struct question {
  std::string_view prompt; // the format that writes it
  std::string_view what;   // "the first year"
  std::string_view option; // "--first-year"
};

constexpr question coordsquestion{
    "(/1x,'Enter the gridded data coordinate file name',t50,'==> ',$)", "the coordinate file",
    "--coords"};
constexpr question dataquestion{"(/1x,'Enter the gridded monthly data file name',t50,'==> ',$)",
                                "the monthly data file", "--data"};
constexpr question firstyearquestion{"(1x,'     Enter monthly data first year',t50,'==> ',$)",
                                     "the first year", "--first-year"};
constexpr question lastyearquestion{"(1x,'     Enter monthly data last year',t50,'==> ',$)",
                                    "the last year", "--last-year"};
constexpr question formatquestion{
    "(1x,'Enter the monthly data format, e.g. (i5,12f7.2)',t50,'==> ',$)", "the record format",
    "--format"};
constexpr question outputquestion{"(/1x,'Enter Queens Case monthly output file',t50,'==> ',$)",
                                  "the output file", "--output"};
constexpr question weightingquestion{"(/1x,'Entered Queens Case weighted mean option'"
                                     "/1x,'Unweighted (Arithmetic) mean              (0)'"
                                     "/1x,'Weighted by r with center grid point      (1)'"
                                     "/1x,'Weighted by r*r with center grid point    (2)',t50,"
                                     "'==> ',$)",
                                     "the weighting option", "--weighting"};

// The console input has ended at question `q`, for good: the run ends with
// the report of the read that met the end. In a run where options answer
// some questions, a line first names the option that would answer this one.
[[noreturn]] void answersended(const settings &s, const question &q) {
  if (!batch(s) && (s.coords || s.data || s.firstyear || s.lastyear || s.format || s.output ||
                    s.weighting)) {
    recordio::iodiagnostic(recordio::diagnostic::warning,
                           "the answers ended at the question for " + std::string(q.what) + "; " +
                               std::string(q.option) + " answers it");
  }
  recordio::ioreport(recordio::iolastfailure());
}

// Reads the text answer to `q` into `answer`'s field.
void readanswer(const settings &s, const question &q, std::span<const recordio::ioitem> answer) {
  if (recordio::ioread(star, "(a)", answer, false, true) == recordio::outcome_end) {
    answersended(s, q);
  }
}

// Asks question `q` for the name of an input file until one opens, saying
// why each name that does not open fails. A name given on the command line
// has opened when the run started: it is not asked for. A netCDF file is
// not taken at the dialogue: it is read in batch runs, as the data file.
void askinput(gridstore &g, const settings &s, const question &q,
              const std::optional<std::string> &given) {
  if (given) {
    setanswer(g.fname, namelen, *given);
    recordio::ioopen(fileunit, std::string_view(g.fname, namelen), "OLD", false);
    return;
  }
  const std::array answer{item(g.fname, namelen)};
  for (;;) {
    blank(g.fname, namelen);
    prompt(q.prompt);
    readanswer(s, q, answer);
    refuseoverwriting(s, std::string_view(g.fname, namelen), q.what);
    if (recordio::ioopen(fileunit, std::string_view(g.fname, namelen), "OLD", true) ==
        recordio::outcome_done) {
      const std::string_view opened = unpadded(std::string_view(g.fname, namelen));
      if (!netcdf::isnetcdffile(std::string(opened))) return;
      recordio::ioclose(fileunit);
      recordio::iodiagnostic(recordio::diagnostic::fault, netcdfatdialogue(opened));
      continue;
    }
    // Memory that ran out is no fault of the name: asked again, the
    // question would take the next answer for it.
    if (recordio::iolastfailure().code == recordio::err_no_buffer) {
      recordio::ioreport(recordio::iolastfailure());
    }
    // The name as the open took it, without its blanks around: all of it,
    // a NUL among its characters too.
    const std::string_view name = unpadded(std::string_view(g.fname, namelen));
    const int code = recordio::iolastfailure().code;
    recordio::iodiagnostic(recordio::diagnostic::fault,
                           name.empty() ? std::string("no file name given")
                                        : "cannot open '" + std::string(name) +
                                              "': " + std::string(recordio::iofaulttext(code)));
  }
}

// Asks question `q` for an integer until one is read, saying why a typed
// answer is not one. Once the console input has ended for good no answer
// can come: the run ends with the report for the end of the input. The
// end-of-input key at a terminal is no answer, and asks again.
void askint(const settings &s, const question &q, int &v, const std::optional<std::int32_t> &given) {
  if (given) {
    v = *given;
    return;
  }
  const std::array answer{item(v)};
  for (;;) {
    prompt(q.prompt);
    if (recordio::ioread(star, recordio::listdirected, answer, true, false) ==
        recordio::outcome_done) {
      return;
    }
    if (recordio::ioinputended()) answersended(s, q);
    const recordio::iofailure &f = recordio::iolastfailure();
    // Memory that ran out is no fault of the answer.
    if (f.code == recordio::err_no_buffer) recordio::ioreport(f);
    if (f.code == recordio::err_record_length) {
      recordio::iodiagnostic(recordio::diagnostic::warning,
                             "the answer is longer than " +
                                 std::to_string(recordio::max_record_length) +
                                 " characters: " + std::string(q.what) + " is asked again");
    } else if (f.code != recordio::err_end_of_file) {
      recordio::iodiagnostic(recordio::diagnostic::warning,
                             "'" + std::string(f.text) + "' is not an integer: " +
                                 std::string(q.what) + " is asked again");
    }
  }
}

// An output typed at its question that is another file of the run ends the
// run as an output that cannot be opened does, before the file is touched.
void refuseoutput(const settings &s, std::string_view output, std::string_view coords,
                  std::string_view data) {
  const runfile files[] = {{coords, "the coordinate file", "--coords"},
                           {data, "the monthly data file", "--data"},
                           {s.weightsfile, "the weights file", "--weights-file"}};
  std::string what;
  if (const runfile *f = writtenover(output, files)) {
    what = "it is " + std::string(f->role) + " " + std::string(unpadded(f->name));
  } else if (isstandardoutput(output)) {
    what = "it is the standard output";
  } else if (!s.window && isstandardinput(output)) {
    what = "it is the standard input, the answers being read";
  } else {
    return;
  }
  recordio::iofailure f =
      recordio::iofailureopen(recordio::err_file_of_this_run, fileunit, unpadded(output));
  recordio::setfailuretext(f.where, what);
  recordio::ioreport(f);
}

// Reads the text answer to `q` into its field, unless the command line gave it.
void asktext(const settings &s, const question &q, char *field, int n,
             const std::optional<std::string> &given) {
  if (given) {
    setanswer(field, n, *given);
    return;
  }
  blank(field, n);
  prompt(q.prompt);
  const std::array answer{item(field, n)};
  readanswer(s, q, answer);
}

// Reads the coordinate file and the monthly data file as the dialogue asks
// for them into the store, with the years and the record format; returns
// the coordinate file's name.
std::string readtext(gridstore &g, const settings &s, runnotes &notes) {
  const bool quiet = s.quiet;
  // Coordinate file.
  askinput(g, s, coordsquestion, s.coords);
  const std::string coords(unpadded(std::string_view(g.fname, namelen)));
  readcoords(g);
  if (!quiet) {
    const std::array count{item(g.npts)};
    recordio::iowrite(star, "(1x,'Number of grid points to process: ',i5)", count, false);
  }
  recordio::ioclose(fileunit);

  // Monthly data file, years and record format.
  askinput(g, s, dataquestion, s.data);
  askint(s, firstyearquestion, g.iyr1, s.firstyear);
  askint(s, lastyearquestion, g.iyr2, s.lastyear);
  // 32-bit arithmetic, wrapping as the integers of the data files do.
  g.nmon = static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(g.iyr2) - static_cast<std::uint32_t>(g.iyr1)) * 12u + 12u);
  asktext(s, formatquestion, g.fmt, fmtlen, s.format);

  try {
    size_months(g);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "Sizing the store for the monthly data");
  }
  readmonthly(g, notes, s.grid.missing.has_value());
  recordio::ioclose(fileunit);
  return coords;
}

} // namespace

void queensmain(gridstore &g, const settings &s) {
  runnotes notes;
  // The settings the smoothing runs under: a netCDF data file gives the
  // code of its missing values.
  settings run = s;
  std::string coords;
  if (s.nc.data) {
    setanswer(g.fname, namelen, *s.data);
    setanswer(g.fmt, fmtlen, s.format.value_or(""));
    readnetcdf(g, s, run);
  } else {
    coords = readtext(g, s, notes);
  }

  // Output file.
  asktext(s, outputquestion, g.outname, namelen, s.output);
  if (!s.output) refuseoutput(s, std::string_view(g.outname, namelen), coords,
                              std::string_view(g.fname, namelen));
  const std::string_view outname = unpadded(std::string_view(g.outname, namelen));
  const bool ncout = netcdfoutput(s, outname);
  if (ncout) {
    opennetcdfoutput(g, run, outname);
  } else {
    recordio::ioopen(fileunit, std::string_view(g.outname, namelen), "UNKNOWN", false);
  }

  // Weighting option.
  askint(s, weightingquestion, g.iopt, s.weighting);

  // Equal weights take no correlation to compute on anomalies.
  if (s.grid.anomalies && g.iopt == 0) {
    recordio::iodiagnostic(recordio::diagnostic::note,
                           "--anomalies has no effect under weighting option 0: every member "
                           "weighs the same");
  }
  // A floor writes the months it leaves out as the missing-value code.
  if (run.grid.min_members > 1 && !run.grid.missing) {
    recordio::iodiagnostic(recordio::diagnostic::note,
                           "--min-members " + std::to_string(run.grid.min_members) +
                               " has no effect without --missing: no value is missing, and no "
                               "month can be written as missing");
  }

  const bool csv = !s.weightsfile.empty();
  // A netCDF output is defined before the weights file is made: its
  // definition reads a netCDF data file again, and a fault of netCDF-C there
  // is to find no file of the run but the output's own.
  const seriessink sink = ncout ? startnetcdfoutput(g, run) : seriessink{};
  if (csv) weightsopen(s.weightsfile);
  if (ncout) {
    smoothall(g, fileunit, run, notes, &sink);
    finishnetcdfoutput();
  } else {
    smoothall(g, fileunit, run, notes);
    recordio::ioclose(fileunit);
  }
  if (csv) weightsclose();
  summarize(notes, g.npts, g.iopt, run.grid.spacing);

  if (batch(s)) recordio::iostop(" ");
  recordio::iowrite(star, "(/)", {}, false);
  recordio::iopause("*** stop Lorvantessim ***");
  recordio::iostop(" ");
}

} // namespace driver
