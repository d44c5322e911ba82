// A run's netCDF files: a monthly data file read into the store in place of
// the coordinate and monthly data files, and an output that takes the
// smoothed series in place of the records of a text output.
#pragma once

#include <string>
#include <string_view>

#include "driver/gridstore.h"
#include "driver/runnotes.h"
#include "driver/settings.h"
#include "driver/smoothrun.h"

namespace driver {

// Checks the netCDF side of the command line before the run: a netCDF data
// file is told by its first bytes (s.nc.data), its variable and axes found,
// and the run's spacing, wrap and years set from them; a netCDF output
// needs a build that writes one. Returns 2 after the line that refuses
// what does not go, else -1.
int checknetcdf(settings &s);

// The line at the dialogue's data question for a netCDF file, which is read
// only in a batch run.
std::string netcdfatdialogue(std::string_view name);

// Reads the netCDF data file s.data into the store: the grid points
// (latitude outer, longitude inner, in the file's order), their header lines
// for a text output, the months of the years s.firstyear to s.lastyear;
// writes the count line unless s.quiet. Sets run.grid.missing to the code
// of the missing values when there are any (or --missing was given). A
// text output of data with missing values and no --missing is refused
// (status 2); a failure of the reading ends the run with the report.
void readnetcdf(gridstore &g, const settings &s, settings &run);

// Takes the lock on the netCDF output `name` and makes its temporary file,
// at the output question: a failure ends the run with the report.
void opennetcdfoutput(const gridstore &g, const settings &s, std::string_view name);

// Defines the output for the weighting g.iopt and the rules of `run`, and
// gives the sink that takes the smoothed series.
seriessink startnetcdfoutput(const gridstore &g, const settings &run);

// Writes out the netCDF output and renames it over its name; a failure ends
// the run with the report, leaving no file behind.
void finishnetcdfoutput();

} // namespace driver
