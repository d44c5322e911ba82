// Finding a variable's axes as the CF conventions tell them (by their
// coordinate variables' units, standard_name or axis, not their names), and
// checking the spacing of the grid and the months of its time axis.
#include "netcdf/inputgrid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "netcdf/classicsize.h"
#include "netcdf/clib.h"
#include "netcdf/filekind.h"
#include "netcdf/ncfile.h"

namespace netcdf {

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a byte above 127 gives where char is signed.
std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The units are folded to lower case first, so the spellings degreeE and degreesE are met here as
// "degreee" and "degreese".
bool lonunits(const std::string &u) {
  const std::string l = lower(u);
  return l == "degrees_east" || l == "degree_east" || l == "degree_e" || l == "degrees_e" ||
         l == "degreee" || l == "degreese";
}

// Folded in the same way as the longitude units: degreeN and degreesN become "degreen" and
// "degreesn".
bool latunits(const std::string &u) {
  const std::string l = lower(u);
  return l == "degrees_north" || l == "degree_north" || l == "degree_n" || l == "degrees_n" ||
         l == "degreen" || l == "degreesn";
}

int ndimsof(const ncfile &f, int varid) {
  int n = 0;
  f.check(clib().nc_inq_varndims(f.id(), varid, &n), f.varname(varid), "reading its dimensions");
  return n;
}

// The ids come in the variable's own order, the slowest varying dimension first; a variable
// without dimensions gives an empty vector.
std::vector<int> dimidsof(const ncfile &f, int varid) {
  std::vector<int> ids(static_cast<std::size_t>(ndimsof(f, varid)));
  f.check(clib().nc_inq_vardimid(f.id(), varid, ids.data()), f.varname(varid),
          "reading its dimensions");
  return ids;
}

std::string dimname(const ncfile &f, int dimid) {
  // One byte more than the longest name, for the NUL that ends it.
  char name[NC_MAX_NAME + 1] = {};
  f.check(clib().nc_inq_dimname(f.id(), dimid, name), "", "reading a dimension's name");
  return name;
}

// The coordinate variable of a dimension: the variable of its name over it alone.
int coordinatevar(const ncfile &f, int dimid) {
  const int v = f.varid(dimname(f, dimid));
  if (v < 0) return -1;
  const std::vector<int> ids = dimidsof(f, v);
  // A variable of the right name but with further dimensions does not count: lat(lat, lon) gives
  // -1 here and is left for curvilinear() to find.
  return ids.size() == 1 && ids[0] == dimid ? v : -1;
}

// What a coordinate variable says it is.
axis axisof(const ncfile &f, int coordvar) {
  // The attributes are asked in order of weight: units of longitude or latitude, then
  // standard_name, then axis. The first that names an axis decides. An absent attribute reads as
  // empty text and matches nothing.
  if (coordvar < 0) return axis::none;
  const std::string units = f.text(coordvar, "units").value_or("");
  if (lonunits(units)) return axis::lon;
  if (latunits(units)) return axis::lat;
  const std::string standard = lower(f.text(coordvar, "standard_name").value_or(""));
  if (standard == "longitude") return axis::lon;
  if (standard == "latitude") return axis::lat;
  if (standard == "time") return axis::time;
  const std::string a = lower(f.text(coordvar, "axis").value_or(""));
  if (a == "x") return axis::lon;
  if (a == "y") return axis::lat;
  if (a == "t") return axis::time;
  // The last resort for time: units such as "days since 2000-01-01" tell it when neither
  // standard_name nor axis has.
  if (lower(units).find(" since ") != std::string::npos) return axis::time;
  return axis::none;
}

// A variable over a time axis and two horizontal axes, one of each.
bool candidate(const ncfile &f, int varid) {
  int time = 0;
  int lat = 0;
  int lon = 0;
  for (int dim : dimidsof(f, varid)) {
    if (coordinatevar(f, dim) == varid) return false;
    switch (axisof(f, coordinatevar(f, dim))) {
    case axis::time: ++time; break;
    case axis::lat: ++lat; break;
    case axis::lon: ++lon; break;
    // A further dimension does not rule the variable out here; describe() later refuses it when it
    // is longer than 1.
    default: break;
    }
  }
  return time == 1 && lat == 1 && lon == 1;
}

// The library fills `v` with the whole variable, so `n` must be its full length. The callers pass
// a coordinate variable with the length of its one dimension. An empty axis returns before any
// call, and the callers report it.
std::vector<double> values(const ncfile &f, int varid, std::size_t n) {
  std::vector<double> v(n);
  if (n == 0) return v;
  nc_type type = NC_NAT;
  f.check(clib().nc_inq_vartype(f.id(), varid, &type), f.varname(varid), "reading its type");
  // Types above NC_STRING are user-defined. The 64-bit integers lie below it, so they pass and are
  // converted to double.
  if (type == NC_CHAR || type == NC_STRING || type > NC_STRING) {
    fail(f.path(), f.varname(varid), "its values are not numbers");
  }
  f.check(clib().nc_get_var_double(f.id(), varid, v.data()), f.varname(varid),
          "reading its values");
  return v;
}

// A two-dimensional longitude or latitude that the variable names, or that
// the file holds: a curvilinear grid.
std::string curvilinear(const ncfile &f, int varid) {
  // The names in `coordinates` go first, so that a message shows the variable's own longitude or
  // latitude before some other one in the file.
  std::vector<std::string> names;
  if (auto coords = f.text(varid, "coordinates")) {
    std::string word;
    // The blank added at the end closes the last word, which would otherwise be left in `word`.
    for (char c : *coords + " ") {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!word.empty()) names.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  int nvars = 0;
  f.check(clib().nc_inq_nvars(f.id(), &nvars), "", "reading its variables");
  for (int v = 0; v < nvars; ++v) names.push_back(f.varname(v));
  for (const std::string &name : names) {
    const int v = f.varid(name);
    // `coordinates` may name a variable that the file does not hold, so the id is tested before
    // its dimensions are asked for.
    if (v < 0 || ndimsof(f, v) < 2) continue;
    const std::string units = f.text(v, "units").value_or("");
    const std::string standard = lower(f.text(v, "standard_name").value_or(""));
    if (lonunits(units) || latunits(units) || standard == "longitude" || standard == "latitude") {
      return withdims(f, v);
    }
  }
  return {};
}

// Checks that every step of an axis is D within the tolerance, all in one direction.
void evenlyspaced(const inputgrid &g, const std::vector<double> &v, const char *what) {
  // An axis of one point has no step and passes. Both axes are held to the same g.spacing and
  // g.tolerance, which must be set before the call.
  for (std::size_t k = 1; k < v.size(); ++k) {
    const double diff = v[k] - v[k - 1];
    // The step is rounded to float just as g.spacing was, so the step that the spacing was taken
    // from differs from it by exactly 0.
    const auto step = static_cast<float>(std::fabs(diff));
    const bool turned = (diff > 0.0) != (v[1] - v[0] > 0.0);
    // Written as a negated <= so that a NaN among the values fails too. With a spacing of 0.5 the
    // tolerance is 0.0005: a step of 0.5004 passes and one of 0.501 does not. An axis may descend,
    // as latitudes from 89.75 to 89.25 do, but may not turn.
    if (!(std::fabs(step - g.spacing) <= g.tolerance) || turned) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "the %s axis is not evenly spaced: its step from %.9g to %.9g is not "
                    "%.9g within %.9g",
                    what, v[k - 1], v[k], static_cast<double>(g.spacing),
                    static_cast<double>(g.tolerance));
      fail(g.file, g.variable, text);
    }
  }
}

// Month index 24014 is 12 x 2001 + 2, so it gives "2001-03".
std::string monthtext(std::int64_t m) {
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02d", static_cast<long long>(yearofmonth(m)),
                monthofmonth(m));
  return text;
}

// Fills in the steps, the first month and the whole years of `g`. The months are what is checked,
// not the days: a value may stand anywhere within its month.
void readtime(const ncfile &f, inputgrid &g, const dimension &d) {
  if (d.coordvar < 0)
    fail(g.file, g.variable, "its time dimension '" + d.name + "' has no coordinate variable");
  const std::string tname = f.varname(d.coordvar);
  const auto units = f.text(d.coordvar, "units");
  // The axis may have been recognised by its standard_name or axis attribute alone, so units can
  // still be absent here.
  if (!units) fail(g.file, tname, "the time axis has no units \"UNIT since DATE\"");
  // The CF conventions take the standard calendar when the attribute is absent.
  calendar cal = calendar::standard;
  if (auto name = f.text(d.coordvar, "calendar")) {
    auto c = calendarof(*name);
    if (!c) {
      fail(g.file, tname,
           "the calendar '" + *name +
               "' is not one of standard, gregorian, proleptic_gregorian, julian, noleap, "
               "365_day, all_leap, 366_day, 360_day");
    }
    cal = *c;
  }
  std::string why;
  const auto u = parseunits(*units, cal, why);
  if (!u) fail(g.file, tname, "its units '" + *units + "': " + why);
  const std::vector<double> t = values(f, d.coordvar, d.len);
  if (t.empty()) fail(g.file, g.variable, "its time axis is empty");
  g.steps = t.size();
  // Step k must fall in month firstmonth + k, so a gap, a repeated month and a step backwards are
  // all caught by one comparison. stepof() relies on this to find a year by arithmetic.
  for (std::size_t k = 0; k < t.size(); ++k) {
    const auto m = monthof(*u, t[k]);
    if (!m) {
      char text[120];
      std::snprintf(text, sizeof text, "time step %zu (%.17g) is not a date", k + 1, t[k]);
      fail(g.file, tname, text);
    }
    if (k == 0) {
      g.firstmonth = *m;
    } else if (*m != g.firstmonth + static_cast<std::int64_t>(k)) {
      // The message counts steps from one: `k` is there the number of the step before, whose value
      // is t[k - 1].
      char text[200];
      std::snprintf(text, sizeof text,
                    "the time axis is not monthly and consecutive: step %zu (%.17g) falls in "
                    "%s, step %zu in %s",
                    k, t[k - 1], monthtext(g.firstmonth + static_cast<std::int64_t>(k) - 1).c_str(),
                    k + 1, monthtext(*m).c_str());
      fail(g.file, tname, text);
    }
  }
  // Adding 11 months moves any start but a January into the next year. March 2001 is 24014, and
  // 24025 lies in 2002; January 2001 is 24012, and 24023 is still in 2001.
  g.firstyear = yearofmonth(g.firstmonth + 11);
  // The last month less 11, so only a December keeps its own year: December 2005 is 24071, and
  // 24060 lies in 2005; November 2005 gives 24059, in 2004.
  g.lastyear = yearofmonth(g.firstmonth + static_cast<std::int64_t>(g.steps) - 12);
  // March 2001 to November 2002 is 21 months but gives 2002 and 2001, so no January to December
  // lies within it.
  if (g.firstyear > g.lastyear) {
    fail(g.file, tname,
         "the time axis holds no whole year: " + monthtext(g.firstmonth) + " to " +
             monthtext(g.firstmonth + static_cast<std::int64_t>(g.steps) - 1));
  }
}

} // namespace

// A variable without dimensions gives "name()".
std::string withdims(const ncfile &f, int varid) {
  std::string text = f.varname(varid) + "(";
  bool first = true;
  for (int dim : dimidsof(f, varid)) {
    if (!first) text += ", ";
    first = false;
    text += dimname(f, dim);
  }
  return text + ")";
}

inputgrid describe(const std::string &path, const std::string &variable) {
  // A classic file cut short would read as zeros where it ends; its header
  // is read before the library opens it, which a damaged one may crash.
  const filekind kind = kindof(path);
  // The length check is for the classic formats. A file of kind `other` goes to the library as
  // well, whose own message then says why it cannot be opened.
  if (kind == filekind::hdf5 || kind == filekind::other)
    return describe(ncfile::open(path), variable);
  struct stat st {};
  const bool known = ::stat(path.c_str(), &st) == 0;
  const std::optional<classicheader> header = classicheaderof(path);
  std::optional<std::uint64_t> needs;
  if (known && header) {
    // The library sees the file once its header has been read in full. This owner closes it at the
    // end of the block, before the failure below is thrown.
    const ncfile f = ncfile::open(path);
    needs = classicneeds(f, *header);
    if (needs && static_cast<std::uint64_t>(st.st_size) >= *needs) return describe(f, variable);
  }
  fail(path, "",
       "the file is cut short: it holds " + std::to_string(st.st_size) + " bytes" +
           (needs ? ", and its header and variables need " + std::to_string(*needs)
                  : std::string(", not all of its header")));
}

inputgrid describe(const ncfile &f, const std::string &variable) {
  inputgrid g;
  g.file = f.path();
  if (!variable.empty()) {
    // A variable given by name skips candidate(); the checks of its dimensions below say exactly
    // what it lacks.
    g.varid = f.varid(variable);
    if (g.varid < 0) fail(g.file, variable, "there is no such variable");
  } else {
    int nvars = 0;
    f.check(clib().nc_inq_nvars(f.id(), &nvars), "", "reading its variables");
    std::vector<int> found;
    for (int v = 0; v < nvars; ++v) {
      if (candidate(f, v)) found.push_back(v);
    }
    if (found.size() != 1) {
      std::string list;
      for (int v : found) list += (list.empty() ? "" : ", ") + withdims(f, v);
      if (found.empty()) {
        std::string all;
        for (int v = 0; v < nvars; ++v) all += (all.empty() ? "" : ", ") + withdims(f, v);
        // Looked for when no variable qualifies, because a two-dimensional longitude or latitude
        // explains that better than a list of variables.
        const std::string curvy = [&] {
          for (int v = 0; v < nvars; ++v) {
            if (std::string c = curvilinear(f, v); !c.empty()) return c;
          }
          return std::string();
        }();
        if (!curvy.empty()) {
          fail(g.file, "",
               "its longitude or latitude is two-dimensional (" + curvy +
                   "): a curvilinear grid cannot be read");
        }
        fail(g.file, "",
             "no variable has a time axis and two horizontal axes (variables: " +
                 (all.empty() ? std::string("none") : all) + ")");
      }
      fail(g.file, "",
           "more than one variable has a time axis and two horizontal axes: " + list +
               "; name one with --variable");
    }
    g.varid = found[0];
  }
  g.variable = f.varname(g.varid);
  f.check(clib().nc_inq_vartype(f.id(), g.varid, &g.type), g.variable, "reading its type");
  if (!readabletype(g.type)) {
    fail(g.file, g.variable,
         "its values are not bytes, shorts, ints, floats or doubles: they cannot be read");
  }

  int unlimited[NC_MAX_DIMS];
  int nunlimited = 0;
  f.check(clib().nc_inq_unlimdims(f.id(), &nunlimited, unlimited), "", "reading its dimensions");
  int storage = NC_CONTIGUOUS;
  const std::vector<int> ids = dimidsof(f, g.varid);
  std::vector<std::size_t> chunks(ids.size());
  // A variable without dimensions has no chunking to ask for; it keeps NC_CONTIGUOUS and fails
  // below for want of axes.
  if (!ids.empty()) {
    f.check(clib().nc_inq_var_chunking(f.id(), g.varid, &storage, chunks.data()), g.variable,
            "reading its chunking");
  }
  for (std::size_t k = 0; k < ids.size(); ++k) {
    dimension d;
    d.id = ids[k];
    d.name = dimname(f, d.id);
    f.check(clib().nc_inq_dimlen(f.id(), d.id, &d.len), g.variable, "reading its dimensions");
    d.coordvar = coordinatevar(f, d.id);
    d.role = axisof(f, d.coordvar);
    d.unlimited = std::find(unlimited, unlimited + nunlimited, d.id) != unlimited + nunlimited;
    d.chunk = storage == NC_CHUNKED ? chunks[k] : 0;
    // Points at the index to be set for this role, so that one test catches a second dimension of
    // the same axis for all three.
    int *slot = d.role == axis::time  ? &g.tdim
                : d.role == axis::lat ? &g.ydim
                : d.role == axis::lon ? &g.xdim
                                      : nullptr;
    if (slot != nullptr) {
      if (*slot >= 0) {
        fail(g.file, g.variable, "it has two dimensions of one axis: " + withdims(f, g.varid));
      }
      *slot = static_cast<int>(k);
    }
    g.dims.push_back(d);
  }
  if (g.xdim < 0 || g.ydim < 0) {
    if (std::string c = curvilinear(f, g.varid); !c.empty()) {
      fail(g.file, g.variable,
           "its longitude or latitude is two-dimensional (" + c +
               "): a curvilinear grid cannot be read");
    }
    fail(g.file, g.variable,
         std::string("no dimension of ") + withdims(f, g.varid) + " is a " +
             (g.xdim < 0 ? "longitude axis (a coordinate variable with units degrees_east"
                         : "latitude axis (a coordinate variable with units degrees_north") +
             ", a standard_name or an axis attribute)");
  }
  if (g.tdim < 0) {
    fail(g.file, g.variable,
         "no dimension of " + withdims(f, g.varid) +
             " is a time axis (a coordinate variable with units \"UNIT since DATE\")");
  }
  // Dimensions of length 1 do not change which values belong to a step and a grid point; a longer
  // one would give several values for each.
  for (const dimension &d : g.dims) {
    if (d.role == axis::none && d.len != 1) {
      fail(g.file, g.variable,
           "its dimension '" + d.name + "' of length " + std::to_string(d.len) +
               " is not a time or horizontal axis: only other dimensions of length 1 can be read");
    }
  }

  // Both indices were found above, and a role other than none implies a coordinate variable, so
  // x.coordvar and y.coordvar are valid ids.
  const dimension &x = g.dims[static_cast<std::size_t>(g.xdim)];
  const dimension &y = g.dims[static_cast<std::size_t>(g.ydim)];
  g.lon = values(f, x.coordvar, x.len);
  g.lat = values(f, y.coordvar, y.len);
  if (g.lon.empty() || g.lat.empty()) fail(g.file, g.variable, "its grid has no points");
  // The spacing comes from the first two longitudes, or from the latitudes when there is a single
  // longitude. A grid of one point has no step to measure and takes 0.5.
  const std::vector<double> &first = g.lon.size() >= 2 ? g.lon : g.lat;
  g.spacing = first.size() >= 2 ? static_cast<float>(std::fabs(first[1] - first[0])) : 0.5f;
  // The negated comparison refuses a NaN as well as equal first values.
  if (!(g.spacing > 0.0f) || !std::isfinite(g.spacing)) {
    fail(g.file, g.variable, "its first two longitudes (or latitudes) do not differ");
  }
  g.tolerance = g.spacing / 1000.0f;
  evenlyspaced(g, g.lon, "longitude");
  evenlyspaced(g, g.lat, "latitude");
  if (g.lon.size() >= 2) {
    // One step is added for the cell of the last point: 720 longitudes from -179.75 to 179.75 span
    // 359.5, and with 0.5 more make 360. With 719 the sum is 359.5 and the circle is not whole.
    const double span = std::fabs(g.lon.back() - g.lon.front()) + static_cast<double>(g.spacing);
    g.wholecircle = std::fabs(span - 360.0) <= static_cast<double>(g.tolerance);
  }
  readtime(f, g, g.dims[static_cast<std::size_t>(g.tdim)]);
  g.values = decodingof(f, g.varid, g.type);
  return g;
}

} // namespace netcdf
