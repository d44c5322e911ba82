// The command line of queens: its options, their checks and its help.
#include "driver/commandline.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/gridstore.h"
#include "driver/inputfiles.h"
#include "driver/listvalue.h"
#include "driver/netcdfrun.h"
#include "driver/samefile.h"
#include "driver/seriesfile.h"
#include "driver/settings.h"
#include "recordio/iocodes.h"
#include "recordio/record.h"
#include "recordio/statements.h"

namespace {

constexpr const char *description =
    "Smooths gridded monthly data with a 3 x 3 queen's case kernel on a 0.5 grid.";

constexpr const char *footer =
    "Without options queens asks, in this order, for:\n"
    "  the coordinate file          one grid point per line: two coordinates\n"
    "  the monthly data file        per grid point a header line, then one\n"
    "                               record per year: the year and 12 values\n"
    "  the first and the last year\n"
    "  the record format            in Fortran notation, e.g. (i5,12f7.2)\n"
    "  the output file              written in the same record format\n"
    "  the weighting option         0 equal, 1 by correlation r with the centre,\n"
    "                               2 by r*r\n"
    "then reports the weights of every grid point, writes the smoothed series\n"
    "and waits for Return at \"*** stop Lorvantessim ***\". A question answered\n"
    "by an option is not asked.\n"
    "\n"
    "The answers may be piped from a file, one per line, with a last empty line\n"
    "for the final Return:\n"
    "  queens < answers.txt\n"
    "\n"
    "With all seven answers given the run is a batch run: nothing is read from\n"
    "standard input and there is no pause at the end:\n"
    "  queens --coords grid.coord --data grid.monthly --first-year 1981 \\\n"
    "         --last-year 1983 --format '(i5,12f7.2)' --output grid.smoothed \\\n"
    "         --weighting 1 --quiet\n"
    "Diagnostics go to standard error, each line beginning \"queens: \": faults,\n"
    "warnings that the input is probably not what was meant, and notes of what\n"
    "the run did; in a batch run the I/O error report goes there too.\n"
    "\n"
    "A netCDF data file (told by its first bytes) holds the grid points and the\n"
    "years: --data, --output and --weighting are all its batch run needs, and\n"
    "an output named *.nc or *.nc4 is written as netCDF-4:\n"
    "  queens --data tas.nc --output tas_smoothed.nc --weighting 1 --quiet\n"
    "\n"
    "With --window, which takes none of the options above, the dialogue is\n"
    "held in a window of its own, shown by queens-window, for a run started\n"
    "from a desktop; see man queens for its keys and settings.\n"
    "\n"
    "Exit status: 0 after the stop (a batch run: when it is complete); 2 for a\n"
    "bad option or value; 3 with --strict when the run wrote a warning, its\n"
    "files complete; 255 after an I/O error report; 128 + the signal number\n"
    "after an interrupt (130 for Ctrl-C).\n"
    "Environment: TABSIZE (tab stops of input lines, default 8),\n"
    "UMASK (octal permission bits of a new output file, default 0664),\n"
    "QUEENS_THREADS (threads of the run, default the cores it may use; 1: one).";

// The line on standard error that says why the run does not start.
void refuse(const std::string &why) { recordio::iodiagnostic(recordio::diagnostic::fault, why); }

// A file name that fits its answer field.
std::string fitsname(const std::string &name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > static_cast<std::size_t>(driver::namelen)) {
    return "the name is longer than " + std::to_string(driver::namelen) + " characters";
  }
  return {};
}

// An input file is opened as its question opens it, and closed again. One
// that is no regular file nor a folder (a FIFO, a device) is looked at, not
// opened: opened and closed here, a FIFO would lose what its writer writes
// once, and the run's own open would wait for another writer.
std::string opensinput(const std::string &name) {
  if (std::string fault = fitsname(name); !fault.empty()) return fault;
  const std::string path(driver::unpadded(name));
  struct stat st {};
  int code = 0;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    if (S_ISSOCK(st.st_mode)) {
      code = ENXIO; // a socket does not open as a file
    } else if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
      code = errno;
    }
  } else if (recordio::ioopen(driver::fileunit, name, "OLD", true) == recordio::outcome_done) {
    recordio::ioclose(driver::fileunit);
  } else {
    code = recordio::iolastfailure().code;
  }
  if (code != 0) return "cannot open '" + name + "': " + std::string(recordio::iofaulttext(code));
  return {};
}

// A 32-bit integer as the dialogue reads one: an optional sign, then digits.
std::string isint32(const std::string &text) {
  std::int32_t v = 0;
  const char *first = text.data();
  const char *last = first + text.size();
  if (first != last && *first == '+') ++first;
  auto res = std::from_chars(first, last, v);
  if (first == last || res.ec != std::errc() || res.ptr != last) {
    return "'" + text + "' is not a 32-bit integer";
  }
  return {};
}

std::string isweighting(const std::string &text) {
  if (text != "0" && text != "1" && text != "2") return "'" + text + "' is not 0, 1 or 2";
  return {};
}

std::string parsesformat(const std::string &text) {
  if (text.size() > static_cast<std::size_t>(driver::fmtlen)) {
    return "'" + text + "' is longer than " + std::to_string(driver::fmtlen) + " characters";
  }
  if (int code = recordio::ioformatcode(text)) {
    return "'" + text + "' does not parse: " + std::string(recordio::iofaulttext(code));
  }
  // A year record that passes the limit would end the run at its first write.
  std::int64_t longest = 0;
  if (driver::yearrecordlength(text, longest) == recordio::err_record_length) {
    return "'" + text + "' writes year records longer than " +
           std::to_string(recordio::max_record_length) + " characters";
  }
  return {};
}

// The weights file is made only when the smoothing starts; here its folder
// must take it, or the file that stands there must be writable.
std::string canwrite(const std::string &name) {
  if (name.empty()) return "the name is empty";
  if (::access(name.c_str(), F_OK) == 0) {
    if (::access(name.c_str(), W_OK) != 0)
      return "cannot write '" + name + "': " + std::strerror(errno);
    return {};
  }
  const std::size_t slash = name.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return "cannot create '" + name + "': " + std::strerror(errno);
  }
  return {};
}

// A real read as the coordinate file's are, that `rule` accepts. The value
// is one number alone: the coordinate file's reading would take 1/12 as 1
// and "0.1 0.2" as 0.1.
std::string isreal(const std::string &text, bool (*rule)(float), const char *what) {
  float v = 0.0f;
  if (!driver::listreal(text, v)) return "'" + text + "' is not a number";
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  if (text.substr(first, last - first + 1).find_first_of(" \t,/") != std::string::npos) {
    return "'" + text + "' is not a single number";
  }
  if (!rule(v)) return "'" + text + "' is not " + std::string(what);
  return {};
}

std::string isspacing(const std::string &text) {
  return isreal(
      text, [](float v) { return std::isfinite(v) && v > 0.0f; }, "a positive finite number");
}

std::string ismissing(const std::string &text) {
  return isreal(text, [](float v) { return std::isfinite(v); }, "a finite number");
}

std::string isoutputformat(const std::string &text) {
  if (text != "text" && text != "netcdf") return "'" + text + "' is not text or netcdf";
  return {};
}

std::string isdeflate(const std::string &text) {
  if (text.size() != 1 || text[0] < '0' || text[0] > '9') return "'" + text + "' is not 0 to 9";
  return {};
}

// The arguments as a shell takes them, for a netCDF output's history:
// one that holds other than letters, digits and -_.,/=:+@% in quotes.
std::string commandline(int argc, char **argv) {
  std::string line;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    const bool plain = !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789-_.,/=:+@%") ==
                                           std::string::npos;
    if (!line.empty()) line += ' ';
    if (plain) {
      line += arg;
      continue;
    }
    line += '\'';
    for (char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

std::string ismembers(const std::string &text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '9') {
    return "'" + text + "' is not a whole number from 1 to 9";
  }
  return {};
}

// An option whose value the help names `type` and `rule` checks as it is read.
void checked(CLI::Option *option, const char *type, std::string (*rule)(const std::string &)) {
  option->type_name(type)->check(CLI::Validator(rule, ""));
}

// An output that would write over another file of the run is refused: one
// of the inputs, the answers that the dialogue reads (in all but a batch
// run), the other output, or standard output while the run writes there
// too (in all but a batch run with --quiet). Returns 2 when it is, else -1.
int refuseoverwriting(const driver::settings &s) {
  const driver::runfile files[] = {
      {driver::givenname(s.coords), "the coordinate file", "--coords"},
      {driver::givenname(s.data), "the monthly data file", "--data"},
      {driver::givenname(s.output), "the output file", "--output"},
  };
  const driver::runfile outputs[] = {{driver::givenname(s.output), {}, "--output"},
                                     {s.weightsfile, {}, "--weights-file"}};
  const bool stdoutfree = driver::batch(s) && s.quiet;
  for (std::size_t k = 0; k < std::size(outputs); ++k) {
    const driver::runfile &out = outputs[k];
    if (out.name.empty()) continue;
    // The weights file is compared with the output file too.
    const std::span<const driver::runfile> others(files, k == 0 ? 2 : 3);
    const std::string given = std::string(out.option) + ": '" + std::string(out.name) + "' is ";
    if (const driver::runfile *f = driver::writtenover(out.name, others)) {
      refuse(given + std::string(f->role) + " '" + std::string(f->name) + "'");
      return 2;
    }
    if (!driver::batch(s) && driver::isstandardinput(out.name)) {
      refuse(given + "the standard input, from which the dialogue reads its answers");
      return 2;
    }
    if (!stdoutfree && driver::isstandardoutput(out.name)) {
      refuse(given + "the standard output, which takes an output only in a batch run with --quiet");
      return 2;
    }
  }
  return -1;
}

// How many times the option `name` was given. CLI11's own count looks the
// option up in a function that may not throw, and memory that runs out
// there would end the process.
std::size_t givencount(const CLI::App &app, const std::string &name) {
  for (const CLI::Option *option : app.get_options()) {
    if (option->check_name(name)) return option->count();
  }
  return 0;
}

} // namespace

namespace driver {

int readcommandline(int argc, char **argv, settings &s) {
  CLI::App app(description, "queens");
  app.set_help_flag();
  app.footer(footer);
  bool help = false;
  bool version = false;
  app.add_flag("-h,--help", help, "Print this text and exit");
  app.add_flag("--version", version, "Print the version and exit");
  checked(app.add_option("--coords", s.coords, "The coordinate file"), "FILE", opensinput);
  checked(app.add_option("--data", s.data, "The monthly data file"), "FILE", opensinput);
  checked(app.add_option("--first-year", s.firstyear, "The first year"), "YEAR", isint32);
  checked(app.add_option("--last-year", s.lastyear, "The last year"), "YEAR", isint32);
  checked(app.add_option("--format", s.format, "The record format, e.g. (i5,12f7.2)"), "FMT",
          parsesformat);
  checked(app.add_option("--output", s.output, "The output file"), "FILE", fitsname);
  checked(app.add_option("--weighting", s.weighting,
                         "The weighting option: 0 equal, 1 by r, 2 by r*r"),
          "0|1|2", isweighting);
  app.add_flag("--quiet", s.quiet, "Leave out the count line and the weight report");
  checked(app.add_option("--weights-file", s.weightsfile,
                         "Write every weight as CSV: point,member,raw,normalized"),
          "FILE", canwrite);
  checked(app.add_option_function<std::string>(
              "--spacing",
              [&s](const std::string &t) {
                driver::listreal(t, s.grid.spacing);
                s.grid.tolerant = true;
              },
              "Neighbours lie D away in each coordinate, not 0.5, matched within D/1000"),
          "D", isspacing);
  app.add_flag("--wrap", s.grid.wrap, "The first coordinate is a longitude, cyclic over 360");
  checked(app.add_option_function<std::string>(
              "--missing",
              [&s](const std::string &t) {
                float v = 0.0f;
                driver::listreal(t, v);
                s.grid.missing = v;
              },
              "Values equal to V are missing: left out of correlations and means"),
          "V", ismissing);
  app.add_flag("--anomalies", s.grid.anomalies,
               "Weigh by the correlation of anomalies, each calendar month's mean taken out");
  checked(app.add_option("--min-members", s.grid.min_members,
                         "With --missing, a month with fewer than N members present is missing"),
          "N", ismembers);
  app.add_flag("--window", s.window, "Hold the dialogue in a window of its own");
  app.add_flag("--strict", s.strict,
               "End with exit status 3 after any warning, once the files are complete");
  app.add_option("--variable", s.nc.variable, "The variable of a netCDF data file")
      ->type_name("NAME");
  checked(app.add_option_function<std::string>(
              "--output-format",
              [&s](const std::string &t) {
                s.nc.output =
                    t == "text" ? driver::netcdfsettings::text : driver::netcdfsettings::netcdf;
              },
              "The output's format; default: netcdf for a name ending in .nc or .nc4"),
          "text|netcdf", isoutputformat);
  checked(app.add_option("--deflate", s.nc.deflate,
                         "The compression level of a netCDF output (default 1)"),
          "0-9", isdeflate);
  app.add_flag("--no-wrap", s.nc.nowrap,
               "No longitude wrap, though a netCDF data file's longitudes go round the circle");
  // CLI11 takes "--opt=" with nothing after the sign for an option whose
  // value is still to come; it is the empty value, as "--opt ''" gives it.
  std::vector<std::string> args;
  for (int k = argc - 1; k >= 1; --k) {
    const std::string arg = argv[k];
    if (arg.size() > 3 && arg.starts_with("--") && arg.back() == '=' &&
        arg.find('=') == arg.size() - 1) {
      args.emplace_back();
      args.push_back(arg.substr(0, arg.size() - 1));
    } else {
      args.push_back(arg);
    }
  }
  try {
    app.parse(args); // the arguments in reverse order, as CLI11 takes a vector
  } catch (const CLI::ParseError &e) {
    refuse(std::string(e.what()) + " (try queens --help)");
    return 2;
  }
  if ((help || version) && argc > 2) {
    refuse(std::string(help ? "--help" : "--version") + " takes no other option");
    return 2;
  }
  // The window holds a dialogue: no answer comes from the command line.
  for (const char *option : {"--coords", "--data", "--first-year", "--last-year", "--format",
                             "--output", "--weighting", "--quiet", "--weights-file"}) {
    if (s.window && givencount(app, option) > 0) {
      refuse(std::string("--window does not go with ") + option);
      return 2;
    }
  }
  if (help) {
    std::fputs(app.help().c_str(), stdout);
    return 0;
  }
  if (version) {
    std::printf("queens %s\n", QUEENS_VERSION);
    return 0;
  }
  s.nc.spacing = givencount(app, "--spacing") > 0;
  s.nc.wrap = givencount(app, "--wrap") > 0;
  s.nc.deflategiven = givencount(app, "--deflate") > 0;
  s.nc.commandline = commandline(argc, argv);
  if (int status = driver::checknetcdf(s); status >= 0) return status;
  if (int status = refuseoverwriting(s); status >= 0) return status;
  if (driver::batch(s) && *s.lastyear < *s.firstyear) {
    refuse("--last-year: " + std::to_string(*s.lastyear) + " is before the first year " +
           std::to_string(*s.firstyear));
    return 2;
  }
  return -1;
}

} // namespace driver
