// A build without netCDF-C: netCDF files are still told by their first
// bytes, and refused with a line that says why.
#include <cstdlib>

#include "driver/netcdfrun.h"
#include "netcdf/filekind.h"
#include "recordio/statements.h"

namespace driver {

namespace {

// Worded to follow a colon after the file or option at fault, and to stand alone as the middle
// line of the report in opennetcdfoutput.
constexpr const char *none = "this build of queens reads and writes no netCDF (netCDF-C was not "
                             "found when it was built)";

void refuse(const std::string &why) { recordio::iodiagnostic(recordio::diagnostic::fault, why); }

} // namespace

std::string netcdfatdialogue(std::string_view name) {
  std::string line(1, '\'');
  line += name;
  return line + "' is a netCDF file: " + none;
}

// Returns 2, an exit status, at the first refusal, or -1 to let the run go on; s is only read
// here.
int checknetcdf(settings &s) {
  // Each pair points to an optional: *file tests whether the option was given, **file is the name
  // whose file is examined.
  for (const auto &[file, option] :
       {std::pair{&s.coords, "--coords"}, std::pair{&s.data, "--data"}}) {
    if (*file && netcdf::isnetcdffile(**file)) {
      refuse(std::string(option) + ": '" + **file + "' is a netCDF file: " + none);
      return 2;
    }
  }
  if (s.output && netcdfoutput(s, *s.output)) {
    refuse("--output: '" + *s.output + "' is a netCDF output: " + none +
           "; --output-format text writes text records under that name");
    return 2;
  }
  for (const auto &[given, option] :
       {std::pair{!s.nc.variable.empty(), "--variable"}, std::pair{s.nc.nowrap, "--no-wrap"},
        std::pair{s.nc.deflategiven, "--deflate"}}) {
    if (given) {
      refuse(std::string(option) + ": " + none);
      return 2;
    }
  }
  return -1;
}

void readnetcdf(gridstore &, const settings &, settings &) { std::abort(); }

// checknetcdf sees only a name given with --output; one that comes by another way is refused here,
// and iofail ends the run.
void opennetcdfoutput(const gridstore &, const settings &, std::string_view name) {
  recordio::iodiagnostic(recordio::diagnostic::fault,
                         "'" + std::string(name) + "' is a netCDF output: " + none);
  const std::string_view lines[] = {"Run-time error in the netCDF library:", none,
                                    "OPEN(netCDF output)"};
  recordio::iofail(lines);
}

// No output is ever open to write to, since opennetcdfoutput does not return.
seriessink startnetcdfoutput(const gridstore &, const settings &) { std::abort(); }

void finishnetcdfoutput() { std::abort(); }

} // namespace driver
