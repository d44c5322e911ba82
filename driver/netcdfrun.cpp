// A run's netCDF files through the netCDF layer: the checks before the run,
// the reading into the store, and the output that takes the smoothed series.
// Every netCDF call is made on this thread.
#include "driver/netcdfrun.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <new>
#include <unistd.h>
#include <utility>
#include <optional>
#include <vector>

#include "console/console.h"
#include "driver/blank.h"
#include "driver/floattext.h"
#include "driver/inputfiles.h"
#include "netcdf/faultguard.h"
#include "netcdf/filekind.h"
#include "netcdf/inputgrid.h"
#include "netcdf/ncfile.h"
#include "netcdf/output.h"
#include "netcdf/readslabs.h"
#include "netcdf/textgrid.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"

namespace driver {

namespace {

using recordio::diagnostic;

// The data file's description, made when the run is checked, and the fill
// value of an output made from it.
netcdf::inputgrid described;
float describedfill = netcdf::defaultfloatfill;
// The --missing of a netCDF data file with a netCDF output: its values equal
// to it are taken as the fill value in the store.
std::optional<float> missingtoo;
// The output in the making, removed at any end of the run before it is
// finished. It is never destroyed as the process ends: the library may be
// gone by then.
netcdf::output *output = nullptr;
// After a failure of the library, or an interrupt, the status the run ends
// with once the output is discarded, before the library's own end of
// process would write out (or fail to write out) the file it holds.
int unwritten = 0;

// Runs as the process ends, before the library's own end, whatever ended the run.
void atend() {
  if (output != nullptr) output->discard();
  if (unwritten != 0) {
    std::fflush(nullptr);
    ::_exit(unwritten);
  }
}
netcdf::outputspec spec;
netcdf::textgrid points;

// The code of a failure of the netCDF library while the series are written.
constexpr int netcdffailed = -1;

void refuse(const std::string &why) { recordio::iodiagnostic(diagnostic::fault, why); }

// Ends the run with the report of memory that ran out doing `task`; an
// output begun is left unwritten.
[[noreturn]] void nomemory(std::string_view task) {
  unwritten = 255;
  recordio::ioabort(recordio::err_no_buffer, task);
}

// Ends the run with the report of a netCDF failure met doing `task`; an
// output begun is left unwritten. A call that the system refused is
// reported as the record I/O reports one: "System Error:", the system's
// text, the task, then the line naming the file.
[[noreturn]] void failed(const netcdf::failure &e, std::string_view task) {
  unwritten = 255;
  if (const auto *refused = dynamic_cast<const netcdf::systemfailure *>(&e)) {
    recordio::iofailure f;
    f.code = refused->err;
    recordio::setfailuretext(f.task, task);
    recordio::setfailuretext(f.file, refused->where);
    recordio::setfailuretext(f.where, refused->doing);
    recordio::ioreport(f);
  }
  recordio::iodiagnostic(diagnostic::fault, e.what());
  // The message names a file, typed at the dialogue perhaps: the console
  // shows it as the line on standard error does.
  std::string message;
  try {
    message = console::escaped(e.what());
  } catch (const std::bad_alloc &) {
    nomemory(task);
  }
  const std::array<std::string_view, 3> lines{"Run-time error in the netCDF library:",
                                              message, task};
  recordio::iofail(lines);
}

// The line that ends the run when netCDF-C faults reading the data file.
std::string faultline(const std::string &file, const std::string &variable,
                      std::string_view failed = "failed while reading it") {
  return recordio::iodiagnosticline(
      file + (variable.empty() ? "" : ", variable " + variable) + ": netCDF-C " +
      std::string(failed) +
      ": the file is damaged, or is not a netCDF file that netCDF-C can read");
}

// The processor time that the description of a data file may take: the
// library reads only its header and coordinates, in well under a second,
// but goes round for ever on some damaged files, as ncdump does.
constexpr int describeseconds = 30;

// The run ends here as an interrupt ends it; an output begun is left unwritten.
[[noreturn]] void interrupted(std::string_view keyword) {
  unwritten = 128 + console::interrupt_signal();
  recordio::iosettle(recordio::io_interrupted, keyword, fileunit, false, false);
  recordio::ioend(2); // not reached: the interrupt ends the run
}

bool interruptpending() { return console::interrupt_signal() != 0; }

std::string yearsof(const netcdf::inputgrid &g) {
  return std::to_string(g.firstyear) + " to " + std::to_string(g.lastyear);
}

// Grid point ig's header line, made from its coordinates as a data file's
// header holds them, and the variable's name.
void makeheader(char *line, int ig, float lon, float lat, const std::string &label) {
  blank(line, headerlen);
  char text[headerlen + 1];
  const int n = std::snprintf(text, sizeof text, "%5d%8s%8s  %s", ig, shortest(lon).c_str(),
                              shortest(lat).c_str(), label.c_str());
  // The weighting's label takes columns 67 to 89.
  std::copy_n(text, std::clamp(n, 0, 66), line);
}

std::string utcnow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string rulesof(int iopt, const smoothing::settings &grid) {
  const char *const names[] = {"equal weights", "by correlation r with the centre",
                               "by r*r, the correlation squared"};
  std::string rules = "weighting: " + std::to_string(iopt);
  if (iopt >= 0 && iopt <= 2) rules += " (" + std::string(names[iopt]) + ")";
  rules += "; spacing: " + shortest(grid.spacing);
  rules += grid.tolerant ? " (positions match within spacing / 1000)" : " (positions match exactly)";
  rules += std::string("; wrap: ") + (grid.wrap ? "yes" : "no");
  rules += "; missing: ";
  rules += grid.missing ? "values equal to " + shortest(*grid.missing) +
                              " left out of correlations and means"
                        : "none";
  if (missingtoo) {
    rules += "; values equal to " + shortest(*missingtoo) + " in the data file are missing too";
  }
  if (grid.anomalies) rules += "; correlations of anomalies, each calendar month's mean taken out";
  if (grid.missing && grid.min_members > 1) {
    rules += "; a month with fewer than " + std::to_string(grid.min_members) +
             " members with a value is missing";
  }
  return rules;
}

} // namespace

std::string netcdfatdialogue(std::string_view name) {
  std::string line(1, '\'');
  line += name;
  return line + "' is a netCDF file: netCDF files are read in batch runs, with the options to "
                "use (--data, --output, --weighting; see queens --help)";
}

int checknetcdf(settings &s) {
  s.nc.data = s.data && netcdf::isnetcdffile(*s.data);
  const bool ncout = s.output && netcdfoutput(s, *s.output);
  if (!s.nc.data) {
    if (s.coords && netcdf::isnetcdffile(*s.coords)) {
      refuse("--coords: '" + *s.coords +
             "' is a netCDF file: a netCDF file is read as the data file (--data), its "
             "coordinates with it");
      return 2;
    }
    if (!s.nc.variable.empty()) {
      refuse("--variable: names a variable of a netCDF data file, and the data file is none");
      return 2;
    }
    if (s.nc.nowrap) {
      refuse("--no-wrap: the wrap is found from a netCDF data file's longitudes, and the data file "
             "is none");
      return 2;
    }
    if (s.nc.deflategiven && s.output && !ncout) {
      refuse("--deflate: the output '" + *s.output + "' is not a netCDF file");
      return 2;
    }
    // Refused now rather than once the data are read.
    if (const std::string why = ncout ? netcdf::librarymissing() : ""; !why.empty()) {
      refuse("--output: '" + *s.output +
             "' is a netCDF output, and netCDF-C cannot be loaded: " + why);
      return 2;
    }
    return -1;
  }
  const std::string file = *s.data;
  if (s.coords) {
    refuse("--coords: the netCDF data file '" + file + "' holds the grid points' coordinates");
    return 2;
  }
  if (s.nc.spacing) {
    refuse("--spacing: the spacing of the netCDF data file '" + file + "' is its axes' own");
    return 2;
  }
  if (s.nc.wrap) {
    refuse("--wrap: the wrap is found from the longitudes of the netCDF data file '" + file +
           "' (--no-wrap turns it off)");
    return 2;
  }
  for (const auto &[given, option] : {std::pair{s.output.has_value(), "--output"},
                                      std::pair{s.weighting.has_value(), "--weighting"}}) {
    if (!given) {
      refuse(std::string(option) + ": a netCDF data file is read in a batch run, which needs it");
      return 2;
    }
  }
  if (!ncout && !s.format) {
    refuse("--format: the text output '" + *s.output +
           "' of a netCDF data file needs its record format, e.g. --format '(i5,12f7.2)'");
    return 2;
  }
  if (s.nc.deflategiven && !ncout) {
    refuse("--deflate: the output '" + *s.output + "' is not a netCDF file");
    return 2;
  }
  try {
    const std::string stuck =
        faultline(file, s.nc.variable,
                  "did not finish reading its description in " + std::to_string(describeseconds) +
                      " s of processor time");
    const netcdf::faultguard guard(faultline(file, s.nc.variable), 2, nullptr,
                                   {describeseconds, stuck});
    described = netcdf::describe(file, s.nc.variable);
  } catch (const netcdf::failure &e) {
    refuse(e.what());
    return 2;
  }
  const netcdf::inputgrid &g = described;
  const std::int64_t first = s.firstyear ? *s.firstyear : g.firstyear;
  const std::int64_t last = s.lastyear ? *s.lastyear : g.lastyear;
  for (const auto &[year, option] : {std::pair{first, "--first-year"}, std::pair{last, "--last-year"}}) {
    if (year < g.firstyear || year > g.lastyear) {
      refuse(std::string(option) + ": " + std::to_string(year) + " is not a whole year of '" +
             file + "', variable " + g.variable + " (it holds " + yearsof(g) + ")");
      return 2;
    }
  }
  if (last < first) {
    refuse("--last-year: " + std::to_string(last) + " is before the first year " +
           std::to_string(first));
    return 2;
  }
  s.firstyear = static_cast<std::int32_t>(first);
  s.lastyear = static_cast<std::int32_t>(last);
  // The axes' own spacing, matched within its tolerance as a given one is.
  s.grid.spacing = g.spacing;
  s.grid.tolerant = true;
  s.grid.wrap = g.wholecircle && !s.nc.nowrap;
  if (s.grid.wrap) {
    recordio::iodiagnostic(diagnostic::note,
                           file + ": its longitudes go round the whole circle: the wrap is on "
                                  "(--no-wrap turns it off)");
  }
  if (s.format && ncout) {
    recordio::iodiagnostic(diagnostic::note, "--format has no effect with a netCDF data file and "
                                             "a netCDF output: no record is read or written "
                                             "under it");
  }
  return -1;
}

void readnetcdf(gridstore &g, const settings &s, settings &run) {
  const netcdf::inputgrid &d = described;
  const bool textout = !netcdfoutput(s, *s.output);
  const std::size_t npts = d.points();
  try {
    std::vector<float> xs(npts);
    std::vector<float> ys(npts);
    for (std::size_t j = 0; j < d.nlat(); ++j) {
      for (std::size_t i = 0; i < d.nlon(); ++i) {
        xs[j * d.nlon() + i] = static_cast<float>(d.lon[i]);
        ys[j * d.nlon() + i] = static_cast<float>(d.lat[j]);
      }
    }
    size_points(g, xs, ys);
    g.iyr1 = *s.firstyear;
    g.iyr2 = *s.lastyear;
    g.nmon = (g.iyr2 - g.iyr1) * 12 + 12;
    size_months(g);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "Sizing the store for the monthly data");
  }
  // The header lines of a text output, the fill value of a netCDF one,
  // and the values, from one opening of the file.
  const std::optional<float> given = s.grid.missing;
  progressline progress;
  std::size_t missing = 0;
  bool stopped = false;
  float v = 0.0f;
  try {
    // Nothing of the run is written yet. The progress line, when shown, is
    // taken away by the line of a fault.
    const netcdf::faultguard guard(
        (recordio::ioprogresswanted() ? "\r\x1b[K" : "") + faultline(d.file, d.variable), 255);
    const netcdf::ncfile f = netcdf::ncfile::open(d.file);
    if (textout) {
      std::string label = d.variable;
      if (auto name = f.text(d.varid, "long_name"); name && !name->empty()) label = *name;
      if (auto units = f.text(d.varid, "units"); units && !units->empty()) label += ", " + *units;
      for (int ig = 1; ig <= g.npts; ++ig) {
        const auto p = static_cast<std::size_t>(ig - 1);
        makeheader(header(g, ig), ig, g.coord[p], g.coord[static_cast<std::size_t>(g.ptcap) + p],
                   label);
      }
    }
    // The code of the missing values in the store: the output's fill
    // value, or for a text output the value --missing gives.
    describedfill = netcdf::outputfill(f, d.varid, d.type);
    v = textout ? given.value_or(describedfill) : describedfill;
    progress = startprogress("reading", g.npts);
    const std::size_t ld = std::size_t{12} * static_cast<std::size_t>(g.yrcap);
    const auto months = static_cast<std::size_t>(g.nmon);
    missing = netcdf::readmonths(
        f, d, d.stepof(g.iyr1), months, g.mdata.data(), ld, v, textout ? std::nullopt : given,
        [&](std::size_t done, std::size_t total) {
          stepprogress(progress, static_cast<int>(static_cast<double>(done) /
                                                  static_cast<double>(total) * g.npts));
          stopped = interruptpending();
          return !stopped;
        });
  } catch (const netcdf::failure &e) {
    endprogress(progress);
    failed(e, "READ(netCDF data file)");
  } catch (const std::bad_alloc &) {
    endprogress(progress);
    nomemory("READ(netCDF data file)");
  }
  endprogress(progress);
  if (stopped) interrupted("READ");
  try {
    if (missing > 0 && textout && !given) {
      refuse("--missing: the netCDF data file '" + d.file + "', variable " + d.variable + ", has " +
             std::to_string(missing) +
             " missing values in the years read: a text output needs --missing V, the value "
             "written for them");
      recordio::ioend(2);
    }
    // A floor on the members leaves months out also where no value is
    // missing: the fill value is their code too.
    const bool floor = s.grid.min_members > 1;
    if (floor && textout && !given) {
      refuse("--min-members: the months of the netCDF data file '" + d.file + "', variable " +
             d.variable + ", with fewer than " + std::to_string(s.grid.min_members) +
             " members are missing: a text output needs --missing V, the value written for them");
      recordio::ioend(2);
    }
  } catch (const std::bad_alloc &) {
    nomemory("READ(netCDF data file)");
  }
  // The rules of missing values hold for every netCDF data file, whether or
  // not a value is missing in the years read: a constant series' NaN
  // correlation then has no say in the mean, as under --missing.
  run.grid.missing = v;
  if (!textout) missingtoo = given;
  if (!s.quiet) {
    const std::array count{recordio::item(g.npts)};
    recordio::iowrite(recordio::star, "(1x,'Number of grid points to process: ',i5)", count,
                      false);
  }
}

void opennetcdfoutput(const gridstore &g, const settings &s, std::string_view name) {
  try {
    spec = {};
    spec.path = std::string(name);
    spec.mode = recordio::iocreatemode();
    spec.deflate = s.nc.deflate;
    spec.history = utcnow() + ": queens" + (s.nc.commandline.empty() ? "" : " " + s.nc.commandline);
    spec.firstyear = g.iyr1;
    spec.years = yearrecords(g.nmon);
    if (s.nc.data) {
      spec.input = &described;
    } else {
      points = netcdf::gridof(g.coord.data(), g.coord.data() + g.ptcap,
                              static_cast<std::size_t>(g.npts), s.grid.spacing,
                              s.grid.spacing / 1000.0f);
      spec.grid = &points;
    }
    output = new netcdf::output(spec);
    // Registered once the library has registered its own end, so as to run
    // before it; and before anything more can fail.
    static const int registered = std::atexit(atend);
    (void)registered;
    recordio::iointerruptnote("the netCDF output " + spec.path + " is left as it was");
  } catch (const netcdf::inuse &) {
    recordio::ioreport(recordio::iofailureopen(recordio::err_file_in_use, fileunit, name));
  } catch (const netcdf::failure &e) {
    failed(e, "OPEN(netCDF output)");
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "OPEN", fileunit);
  }
}

seriessink startnetcdfoutput(const gridstore &g, const settings &run) {
  try {
    const float fill = run.nc.data ? describedfill
                                   : run.grid.missing.value_or(netcdf::defaultfloatfill);
    // The definition copies from a netCDF data file; the output's files are
    // all of the run that stands then, and a fault takes them away.
    std::optional<netcdf::faultguard> guard;
    if (run.nc.data) {
      guard.emplace(faultline(described.file, described.variable), 255, [] { output->discard(); });
    }
    output->define(rulesof(g.iopt, run.grid), fill);
  } catch (const netcdf::failure &e) {
    failed(e, "WRITE(netCDF output)");
  } catch (const std::bad_alloc &) {
    nomemory("WRITE(netCDF output)");
  }
  seriessink sink;
  // A failure is kept here until the other threads are done.
  static std::exception_ptr failure;
  sink.put = [](int ig, const float *series) {
    if (interruptpending()) return static_cast<int>(recordio::io_interrupted);
    try {
      output->put(ig, series);
    } catch (const netcdf::failure &) {
      failure = std::current_exception();
      return netcdffailed;
    } catch (const std::bad_alloc &) {
      return static_cast<int>(recordio::err_no_buffer);
    }
    return 0;
  };
  sink.room = [] { return output->room(); };
  sink.fail = [](int code) {
    if (code == recordio::io_interrupted) interrupted("WRITE");
    if (code == recordio::err_no_buffer) {
      unwritten = 255;
      recordio::ioabort(code, "WRITE", fileunit);
    }
    try {
      std::rethrow_exception(failure);
    } catch (const netcdf::failure &e) {
      failed(e, "WRITE(netCDF output)");
    }
  };
  return sink;
}

void finishnetcdfoutput() {
  if (interruptpending()) interrupted("CLOSE");
  try {
    output->finish();
    delete std::exchange(output, nullptr);
    recordio::iointerruptnote({});
  } catch (const netcdf::failure &e) {
    failed(e, "CLOSE(netCDF output)");
  } catch (const std::bad_alloc &) {
    nomemory("CLOSE(netCDF output)");
  }
}

} // namespace driver
