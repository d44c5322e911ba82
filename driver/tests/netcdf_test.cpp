// Whole runs with netCDF files: the bundled example and a grid with missing
// values smoothed to the same bits as text records and as netCDF, in both
// directions and round the trip; the refusals before the run; the lock, a
// failed write and the dialogue.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/tests/runqueens.h"
#include "netcdf/tests/fixtures.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using testsupport::readfile;
using testsupport::tempdir;
using testsupport::writefile;

namespace {

constexpr int nx = 12; // the example's grid: 12 x 8 cells of 0.5 from (10.25, 45.25)
constexpr int ny = 8;
constexpr int months = 36; // 1981 to 1983
constexpr float missing = -999.0f;

// The bundled example as its files hold it: the grid points' coordinates
// and cells, and each value's text.
struct example {
  std::vector<float> x, y;
  std::vector<int> cell; // ny x nx, x fastest
  std::vector<std::array<std::string, months>> values;
};

// A year of a 3 x 4 grid whose variable tas has a _FillValue (-999), the
// value at index v of its 144 values being value(v).
std::string fillgridcdl(int (*value)(int)) {
  std::string cdl = "netcdf full {\ndimensions:\n time = 12 ; lat = 3 ; lon = 4 ;\n"
                    "variables:\n double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
                    " time:calendar = \"360_day\" ;\n"
                    " float lat(lat) ; lat:units = \"degrees_north\" ;\n"
                    " float lon(lon) ; lon:units = \"degrees_east\" ;\n"
                    " float tas(time, lat, lon) ; tas:_FillValue = -999.f ;\n"
                    "data:\n time = 15, 45, 75, 105, 135, 165, 195, 225, 255, 285, 315, 345 ;\n"
                    " lat = 45.25, 45.75, 46.25 ;\n lon = 10.25, 10.75, 11.25, 11.75 ;\n tas =";
  for (int v = 0; v < 12 * 12; ++v) {
    cdl += " " + std::to_string(value(v)) + (v < 143 ? "," : " ;\n}\n");
  }
  return cdl;
}

std::string trim(const std::string &s) {
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

example readexample() {
  example e;
  std::istringstream coord(readfile(fs::path(QUEENS_SOURCE_DIR) / "examples" / "grid.coord"));
  float x = 0.0f;
  float y = 0.0f;
  while (coord >> x >> y) {
    e.x.push_back(x);
    e.y.push_back(y);
    e.cell.push_back(static_cast<int>(std::lround((y - 45.25f) / 0.5f)) * nx +
                     static_cast<int>(std::lround((x - 10.25f) / 0.5f)));
  }
  std::istringstream monthly(readfile(fs::path(QUEENS_SOURCE_DIR) / "examples" / "grid.monthly"));
  std::string line;
  while (std::getline(monthly, line)) { // the header line
    std::array<std::string, months> v;
    for (int year = 0; year < 3; ++year) {
      std::getline(monthly, line);
      for (int m = 0; m < 12; ++m)
        v[static_cast<std::size_t>(year * 12 + m)] =
            trim(line.substr(5 + 7 * static_cast<std::size_t>(m), 7));
    }
    e.values.push_back(v);
  }
  return e;
}

// Months left out of the grid with missing values: grid point, month.
const std::pair<int, int> holes[] = {{20, 4}, {20, 5}, {20, 6}, {50, 36}, {77, 1}};

// The value of cell c's month k (from 1) in the complete grid: the example's,
// -999 where no grid point stands or a hole is made.
std::string cellvalue(const example &e, int c, int k, bool withholes) {
  for (std::size_t p = 0; p < e.cell.size(); ++p) {
    if (e.cell[p] != c) continue;
    for (auto [point, month] : holes) {
      if (withholes && point == static_cast<int>(p) + 1 && month == k) return "-999";
    }
    return e.values[p][static_cast<std::size_t>(k - 1)];
  }
  return "-999";
}

std::string hexof(float v) {
  char text[16];
  std::snprintf(text, sizeof text, "%9X", std::bit_cast<std::uint32_t>(v));
  return text;
}

// A monthly data file under (i5,12z9): the bits of each value as hex.
std::string hexmonthly(const std::vector<std::array<std::string, months>> &series) {
  std::string text;
  for (std::size_t p = 0; p < series.size(); ++p) {
    text += "point " + std::to_string(p + 1) + "\n";
    for (int year = 0; year < 3; ++year) {
      text += std::to_string(1981 + year).insert(0, 1, ' ');
      for (int m = 0; m < 12; ++m) {
        text +=
            hexof(std::strtof(series[p][static_cast<std::size_t>(year * 12 + m)].c_str(), nullptr));
      }
      text += "\n";
    }
  }
  return text;
}

// The complete grid as text records: its coordinates and its values.
void writecompletegrid(const example &e, const fs::path &dir) {
  std::string coord;
  std::vector<std::array<std::string, months>> series(nx * ny);
  for (int c = 0; c < nx * ny; ++c) {
    char line[64];
    std::snprintf(line, sizeof line, "%8.2f%8.2f\n", 10.25 + 0.5 * (c % nx),
                  45.25 + 0.5 * (c / nx));
    coord += line;
    for (int k = 1; k <= months; ++k)
      series[static_cast<std::size_t>(c)][static_cast<std::size_t>(k - 1)] =
          cellvalue(e, c, k, true);
  }
  writefile(dir / "complete.coord", coord);
  writefile(dir / "complete.hex", hexmonthly(series));
}

// The complete grid as netCDF: tas(time, lat, lon) with _FillValue -999,
// mid-month steps of a 360_day calendar.
std::string completecdl(const example &e) {
  std::string cdl =
      "netcdf complete {\ndimensions:\n time = 36 ; lat = 8 ; lon = 12 ;\n"
      "variables:\n double time(time) ; time:units = \"days since 1981-01-01\" ;\n"
      " time:calendar = \"360_day\" ;\n"
      " float lat(lat) ; lat:units = \"degrees_north\" ;\n"
      " float lon(lon) ; lon:units = \"degrees_east\" ;\n"
      " float tas(time, lat, lon) ; tas:_FillValue = -999.f ; tas:units = \"degC\" ;\n"
      " tas:long_name = \"monthly mean temperature\" ;\n"
      "data:\n time = ";
  for (int k = 0; k < months; ++k)
    cdl += std::to_string(15 + 30 * k) + (k + 1 < months ? ", " : " ;\n");
  cdl += " lat = 45.25, 45.75, 46.25, 46.75, 47.25, 47.75, 48.25, 48.75 ;\n lon = ";
  for (int i = 0; i < nx; ++i) {
    cdl += std::to_string(10.25 + 0.5 * i).substr(0, 5) + (i + 1 < nx ? ", " : " ;\n");
  }
  cdl += " tas =";
  for (int k = 1; k <= months; ++k) {
    for (int c = 0; c < nx * ny; ++c) {
      cdl += " " + cellvalue(e, c, k, true) + (k == months && c == nx * ny - 1 ? " ;\n" : ",");
    }
  }
  return cdl + "}\n";
}

// The complete grid as text records and as netCDF, in `dir`.
void makecompletegrid(const tempdir &dir) {
  const example e = readexample();
  writecompletegrid(e, dir.path);
  nctest::fromcdl(dir, "complete", completecdl(e));
}

// The values of the year records of a text output under (i5,12z9), as
// bits, grid point by grid point.
std::vector<std::uint32_t> hexvalues(const std::string &text) {
  std::vector<std::uint32_t> bits;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() != 5 + 12 * 9) continue; // a header line
    for (int m = 0; m < 12; ++m) {
      bits.push_back(static_cast<std::uint32_t>(
          std::stoul(line.substr(5 + 9 * static_cast<std::size_t>(m), 9), nullptr, 16)));
    }
  }
  return bits;
}

// The smoothed variable of a netCDF output: values[k][cell], as bits.
std::vector<std::uint32_t> ncvalues(const std::string &file, const char *var, std::size_t cells) {
  int ncid = -1;
  int varid = -1;
  std::vector<float> v(cells * months);
  EXPECT_EQ(nc_open(file.c_str(), NC_NOWRITE, &ncid), NC_NOERR) << file;
  EXPECT_EQ(nc_inq_varid(ncid, var, &varid), NC_NOERR);
  EXPECT_EQ(nc_get_var_float(ncid, varid, v.data()), NC_NOERR);
  nc_close(ncid);
  std::vector<std::uint32_t> bits;
  for (float f : v) bits.push_back(std::bit_cast<std::uint32_t>(f));
  return bits;
}

// The bundled example's coordinate and monthly data files, copied into `dir`.
// The bundled example as text records in, as netCDF out: each grid point's
// smoothed series is the floats that the text path writes, bit for bit.
TEST(NetcdfRuns, SameBitsTextToNetcdf) {
  tempdir dir;
  const example e = readexample();
  queenstest::copyexample(dir.path);
  writefile(dir.path / "grid.hex", hexmonthly(e.values));
  for (const char *option : {"0", "1", "2"}) {
    auto nc = queenstest::runqueens(dir.path, "",
                                    {"--coords", "grid.coord", "--data", "grid.monthly",
                                     "--first-year", "1981", "--last-year", "1983", "--format",
                                     "(i5,12f7.2)", "--output", "out.nc", "--weighting", option});
    ASSERT_EQ(nc.status, 0) << nc.errors;
    auto text = queenstest::runqueens(dir.path, "",
                                      {"--coords", "grid.coord", "--data", "grid.hex",
                                       "--first-year", "1981", "--last-year", "1983", "--format",
                                       "(i5,12z9)", "--output", "out.hex", "--weighting", option});
    ASSERT_EQ(text.status, 0) << text.errors;
    EXPECT_EQ(nc.console, text.console) << "the console report";
    const std::vector<std::uint32_t> want = hexvalues(readfile(dir.path / "out.hex"));
    const std::vector<std::uint32_t> got = ncvalues(dir.file("out.nc"), "smoothed", nx * ny);
    ASSERT_EQ(want.size(), e.cell.size() * months);
    std::vector<bool> used(nx * ny, false);
    for (std::size_t p = 0; p < e.cell.size(); ++p) {
      used[static_cast<std::size_t>(e.cell[p])] = true;
      for (int k = 0; k < months; ++k) {
        ASSERT_EQ(got[static_cast<std::size_t>(k * nx * ny + e.cell[p])],
                  want[p * months + static_cast<std::size_t>(k)])
            << "option " << option << ", grid point " << p + 1 << ", month " << k + 1;
      }
    }
    for (int c = 0; c < nx * ny; ++c) {
      if (!used[static_cast<std::size_t>(c)]) {
        EXPECT_EQ(got[static_cast<std::size_t>(c)], std::bit_cast<std::uint32_t>(9.96921e36f))
            << "a cell without a grid point";
      }
    }
  }
}

// A grid with missing values (cells without a grid point, months left out)
// as netCDF in and text out, against the same grid as text records with
// --missing: the same records; and as netCDF out, the same bits.
TEST(NetcdfRuns, SameBitsNetcdfToTextAndRoundTrip) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  makecompletegrid(dir);
  for (const char *option : {"0", "1", "2"}) {
    auto ref = queenstest::runqueens(dir.path, "",
                                     {"--coords", "complete.coord", "--data", "complete.hex",
                                      "--first-year", "1981", "--last-year", "1983", "--format",
                                      "(i5,12z9)", "--output", "ref.hex", "--weighting", option,
                                      "--missing", "-999"});
    ASSERT_EQ(ref.status, 0) << ref.errors;
    auto text = queenstest::runqueens(dir.path, "",
                                      {"--data", "complete.nc", "--format", "(i5,12z9)", "--output",
                                       "out.hex", "--weighting", option, "--missing", "-999"});
    ASSERT_EQ(text.status, 0) << text.errors;
    EXPECT_EQ(text.console, ref.console) << "the console report";
    const std::vector<std::uint32_t> want = hexvalues(readfile(dir.path / "ref.hex"));
    ASSERT_EQ(want.size(), std::size_t{nx * ny * months});
    EXPECT_EQ(hexvalues(readfile(dir.path / "out.hex")), want) << "netCDF in, text out";

    auto nc = queenstest::runqueens(
        dir.path, "", {"--data", "complete.nc", "--output", "out.nc", "--weighting", option});
    ASSERT_EQ(nc.status, 0) << nc.errors;
    EXPECT_EQ(nc.console, ref.console);
    const std::vector<std::uint32_t> got = ncvalues(dir.file("out.nc"), "tas", nx * ny);
    for (int c = 0; c < nx * ny; ++c) {
      for (int k = 0; k < months; ++k) {
        ASSERT_EQ(got[static_cast<std::size_t>(k * nx * ny + c)],
                  want[static_cast<std::size_t>(c * months + k)])
            << "netCDF in and out, option " << option << ", cell " << c << ", month " << k + 1;
      }
    }
  }
  const std::string header = nctest::ncdump(dir.file("out.nc"), "-h");
  EXPECT_NE(header.find("tas:_FillValue = -999.f ;"), std::string::npos) << header;
  EXPECT_NE(header.find("tas:units = \"degC\" ;"), std::string::npos);
  EXPECT_NE(header.find(":history = \""), std::string::npos);
  EXPECT_NE(header.find(": queens --data complete.nc --output out.nc --weighting 2\" ;"),
            std::string::npos)
      << header;
  EXPECT_NE(
      header.find(
          ":queens_smoothing = \"weighting: 2 (by r*r, the correlation squared); spacing: 0.5"),
      std::string::npos)
      << header;
}

// The output's queens_smoothing names the missing-value rule of the run,
// --missing on a netCDF data file among it.
TEST(NetcdfRuns, MissingRuleRecordedInTheOutput) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  makecompletegrid(dir);
  const struct row {
    std::vector<std::string> more;
    const char *missing; // the end of queens_smoothing
  } rows[] = {
      {{}, "missing: values equal to -999 left out of correlations and means\" ;"},
      {{"--missing", "21.5"},
       "missing: values equal to -999 left out of correlations and means; values equal to 21.5 "
       "in the data file are missing too\" ;"},
  };
  for (const row &r : rows) {
    std::vector<std::string> args = {"--data", "complete.nc", "--output", "out.nc",
                                     "--weighting", "1"};
    args.insert(args.end(), r.more.begin(), r.more.end());
    auto res = queenstest::runqueens(dir.path, "", args);
    ASSERT_EQ(res.status, 0) << res.errors;
    const std::string header = nctest::ncdump(dir.file("out.nc"), "-h");
    EXPECT_NE(header.find(r.missing), std::string::npos) << header;
  }
}

TEST(NetcdfRuns, RefusedBeforeTheRun) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  makecompletegrid(dir);
  queenstest::copyexample(dir.path, {"grid.monthly"});
  struct row {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<std::string> run = {"--data", "complete.nc", "--output",
                                        "out.nc", "--weighting", "1"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = run;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const row rows[] = {
      {with({"--coords", "complete.coord"}),
       "queens: --coords: the netCDF data file 'complete.nc' holds the grid points' coordinates\n"},
      {with({"--spacing", "0.5"}),
       "queens: --spacing: the spacing of the netCDF data file 'complete.nc' is its axes' own\n"},
      {with({"--wrap"}),
       "queens: --wrap: the wrap is found from the longitudes of the netCDF data file 'complete.nc' (--no-wrap turns it off)\n"},
      {{"--data", "complete.nc", "--output", "out.nc"},
       "queens: --weighting: a netCDF data file is read in a batch run, which needs it\n"},
      {{"--data", "complete.nc", "--weighting", "1"},
       "queens: --output: a netCDF data file is read in a batch run, which needs it\n"},
      {{"--data", "complete.nc", "--output", "out.txt", "--weighting", "1"},
       "queens: --format: the text output 'out.txt' of a netCDF data file needs its record format, e.g. --format '(i5,12f7.2)'\n"},
      {with({"--first-year", "1980"}),
       "queens: --first-year: 1980 is not a whole year of 'complete.nc', variable tas (it holds 1981 to 1983)\n"},
      {with({"--last-year", "1984"}),
       "queens: --last-year: 1984 is not a whole year of 'complete.nc', variable tas (it holds 1981 to 1983)\n"},
      {with({"--variable", "lat"}),
       "queens: complete.nc, variable lat: no dimension of lat(lat) is a longitude axis (a coordinate variable with units degrees_east, a standard_name or an axis attribute)\n"},
      {with({"--variable", "pr"}), "queens: complete.nc, variable pr: there is no such variable\n"},
      {{"--data", "grid.monthly", "--variable", "tas"},
       "queens: --variable: names a variable of a netCDF data file, and the data file is none\n"},
      {{"--coords", "complete.nc", "--data", "grid.monthly"},
       "queens: --coords: 'complete.nc' is a netCDF file: a netCDF file is read as the data file (--data), its coordinates with it\n"},
      {{"--data", "complete.nc", "--output", "out.txt", "--format", "(i5,12f7.2)", "--weighting",
        "1", "--deflate", "2"},
       "queens: --deflate: the output 'out.txt' is not a netCDF file\n"},
      {{"--data", "complete.nc", "--output", "complete.nc", "--weighting", "1"},
       "queens: --output: 'complete.nc' is the monthly data file 'complete.nc'\n"},
      {{"--data", "complete.nc", "--output", "out.txt", "--format", "(i5,12f7.2)", "--weighting",
        "1"},
       "queens: --missing: the netCDF data file 'complete.nc', variable tas, has 185 missing values in the years read: a text output needs --missing V, the value written for them\n"},
  };
  for (const row &r : rows) {
    auto res = queenstest::runqueens(dir.path, "", r.args);
    EXPECT_EQ(res.status, 2) << r.line;
    EXPECT_EQ(res.errors, r.line);
    EXPECT_EQ(res.console, "");
    EXPECT_FALSE(fs::exists(dir.path / "out.nc")) << r.line;
    EXPECT_FALSE(fs::exists(dir.path / "out.txt")) << r.line;
  }
}

// A floor on the members of a netCDF data file takes its fill value as the
// code of the months it leaves out, also where no value of the file is
// missing: on a complete 4 x 3 grid under --min-members 5 the corners (4
// members) are fill in every month and the others are smoothed as without
// the floor. A text output needs --missing for those months, as for missing
// values.
TEST(NetcdfRuns, MinMembersWithTheFillValue) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  nctest::fromcdl(dir, "full", fillgridcdl([](int v) { return v % 17; }));
  const std::vector<std::string> run = {"--data", "full.nc", "--weighting", "0", "--quiet"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), run.begin(), run.end());
    return more;
  };
  auto plain = queenstest::runqueens(dir.path, "", with({"--output", "plain.nc"}));
  ASSERT_EQ(plain.status, 0) << plain.errors;
  auto floor =
      queenstest::runqueens(dir.path, "", with({"--output", "floor.nc", "--min-members", "5"}));
  ASSERT_EQ(floor.status, 0) << floor.errors;
  // One year: the first 12 x 12 values of the 36 months read.
  const std::vector<std::uint32_t> want = ncvalues(dir.file("plain.nc"), "tas", 12);
  const std::vector<std::uint32_t> got = ncvalues(dir.file("floor.nc"), "tas", 12);
  for (std::size_t k = 0; k < 12 * 12; ++k) {
    const std::size_t cell = k % 12;
    const bool corner = cell == 0 || cell == 3 || cell == 8 || cell == 11;
    EXPECT_EQ(got[k], corner ? std::bit_cast<std::uint32_t>(-999.0f) : want[k])
        << "cell " << cell << ", month " << k / 12 + 1;
  }

  const std::vector<std::string> text = {"--output",    "floor.txt",     "--format",
                                         "(i5,12f7.1)", "--min-members", "5"};
  auto refused = queenstest::runqueens(dir.path, "", with(text));
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.errors,
            "queens: --min-members: the months of the netCDF data file 'full.nc', variable tas, "
            "with fewer than 5 members are missing: a text output needs --missing V, the value "
            "written for them\n");
  EXPECT_FALSE(fs::exists(dir.path / "floor.txt"));
  std::vector<std::string> code = text;
  code.insert(code.end(), {"--missing", "-999"});
  auto written = queenstest::runqueens(dir.path, "", with(code));
  ASSERT_EQ(written.status, 0) << written.errors;
  const std::string records = readfile(dir.path / "floor.txt");
  EXPECT_EQ(records.substr(records.find('\n') + 1, 19), " 2000 -999.0 -999.0") << records;
}

// The rules of missing values hold for a netCDF data file in which no value
// is missing: on a complete 4 x 3 grid whose cell 5 is constant, that
// cell's NaN correlations weigh 0.0 in its neighbours' means, which stay
// numbers, where without the rules they would be NaN; the cell itself keeps
// its value, its centre's weight alone counting.
TEST(NetcdfRuns, MissingRulesAlsoWhereNothingIsMissing) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  nctest::fromcdl(dir, "full", fillgridcdl([](int v) { return v % 12 == 5 ? 7 : v * 7 % 17; }));
  auto r = queenstest::runqueens(
      dir.path, "", {"--data", "full.nc", "--weighting", "1", "--quiet", "--output", "out.nc"});
  ASSERT_EQ(r.status, 0) << r.errors;
  // One year: the first 12 x 12 values of the 36 months read.
  const std::vector<std::uint32_t> got = ncvalues(dir.file("out.nc"), "tas", 12);
  for (std::size_t k = 0; k < 12 * 12; ++k) {
    const std::size_t cell = k % 12;
    const float value = std::bit_cast<float>(got[k]);
    EXPECT_FALSE(std::isnan(value)) << "cell " << cell << ", month " << k / 12 + 1;
    if (cell == 5) {
      EXPECT_EQ(value, 7.0f) << "month " << k / 12 + 1;
    }
  }
}

// A second run on one netCDF output ends as for a text output; a write that
// fails ends with the report and leaves nothing under the output's name;
// a new file has the mode UMASK gives.
TEST(NetcdfRuns, LockFailureAndMode) {
  tempdir dir;
  queenstest::copyexample(dir.path);
  const std::vector<std::string> args = {"--coords",
                                         "grid.coord",
                                         "--data",
                                         "grid.monthly",
                                         "--first-year",
                                         "1981",
                                         "--last-year",
                                         "1983",
                                         "--format",
                                         "(i5,12f7.2)",
                                         "--output",
                                         "out.nc",
                                         "--weighting",
                                         "1",
                                         "--quiet",
                                         "--deflate",
                                         "0"};
  writefile(dir.path / "out.nc", "held\n");
  const int fd = ::open(dir.file("out.nc").c_str(), O_RDWR);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  auto held = queenstest::runqueens(dir.path, "", args);
  ::close(fd);
  EXPECT_EQ(held.status, 255);
  EXPECT_NE(held.errors.find("? File is in use by another run\n"), std::string::npos)
      << held.errors;
  EXPECT_EQ(readfile(dir.path / "out.nc"), "held\n");
  EXPECT_EQ(testsupport::entries(dir.path), (std::vector<std::string>{"grid.coord", "grid.monthly", "out.nc"}));

  fs::remove(dir.path / "out.nc");
  auto full = testsupport::runprogram(queenstest::queens, args, dir.path, "", [] {
    rlimit limit{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_EQ(full.status, 255) << full.errors;
  EXPECT_NE(full.errors.find("queens: "), std::string::npos);
  EXPECT_NE(full.errors.find("? Run-time error in the netCDF library:\n"), std::string::npos)
      << full.errors;
  EXPECT_EQ(testsupport::entries(dir.path), (std::vector<std::string>{"grid.coord", "grid.monthly"}))
      << "neither the output nor its temporary file is left";

  auto made = testsupport::runprogram(queenstest::queens, args, dir.path, "",
                                      [] { ::setenv("UMASK", "0640", 1); });
  EXPECT_EQ(made.status, 0) << made.errors;
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("out.nc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u & ~0022u & 0777u);
}

// A netCDF output that the system refuses (a missing folder, a read-only
// one) is reported as the record I/O reports a system error: the heading
// "System Error:", the system's text and the task, then the line naming
// the file; a failure of netCDF-C keeps its own heading. At the dialogue
// the report's lines show a typed name with its control characters
// escaped, as the line on standard error does.
TEST(NetcdfRuns, SystemErrorsOfTheOutput) {
  tempdir dir;
  queenstest::copyexample(dir.path);
  fs::create_directory(dir.path / "ro");
  fs::permissions(dir.path / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
  // Another user, whom a read-only folder refuses even where root is not, reads the inputs.
  fs::permissions(dir.path,
                  fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  fs::perm_options::add);
  const std::string report =
      "? System Error:\n? No such file or directory\n? OPEN(netCDF output)\n";
  auto batch = [](const char *output) {
    return std::vector<std::string>{"--coords",     "grid.coord",  "--data",      "grid.monthly",
                                    "--first-year", "1981",        "--last-year", "1983",
                                    "--format",     "(i5,12f7.2)", "--weighting", "1",
                                    "--quiet",      "--output",    output};
  };
  auto typed = [](const std::string &output) {
    return "grid.coord\ngrid.monthly\n1981\n1983\n(i5,12f7.2)\n" + output + "\n1\n\n";
  };
  const struct row {
    const char *name;
    std::vector<std::string> args;
    std::string answers;
    bool asanother;      // run as an unprivileged user
    long filesize;       // a limit on the size of a file written, or 0
    std::string console; // the end of the console
    std::string errors;
  } rows[] = {
      {"a missing folder", batch("nodir/out.nc"), "", false, 0, "",
       report + "queens: nodir/out.nc: cannot open it: No such file or directory\n"},
      {"a read-only folder", batch("ro/out.nc"), "", true, 0, "",
       "? System Error:\n? Permission denied\n? OPEN(netCDF output)\n"
       "queens: ro/out.nc: cannot open it: Permission denied\n"},
      {"typed, a missing folder",
       {},
       typed("nod\x1b]0;x\x07ir/out.nc"),
       false,
       0,
       report + "Press RETURN to quit the program.\n",
       "queens: nod\\x1b]0;x\\x07ir/out.nc: cannot open it: No such file or directory\n"},
      {"typed, netCDF-C fails",
       {},
       typed("o\x1bt.nc"),
       false,
       8192,
       "? Run-time error in the netCDF library:\n? o\\x1bt.nc: ",
       "queens: o\\x1bt.nc: "},
  };
  for (const row &r : rows) {
    writefile(dir.path / "answers", r.answers);
    const std::vector<std::string> before = testsupport::entries(dir.path);
    const bool asanother = r.asanother;
    const long filesize = r.filesize;
    auto res = testsupport::runprogram(
        queenstest::queens, r.args, dir.path, r.answers.empty() ? fs::path() : dir.path / "answers",
        [asanother, filesize] {
          if (asanother) testsupport::giveuproot();
          if (filesize > 0) {
            const rlimit limit{static_cast<rlim_t>(filesize), static_cast<rlim_t>(filesize)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
          }
        });
    EXPECT_EQ(res.status, 255) << r.name << ": " << res.errors;
    if (r.filesize == 0) {
      EXPECT_EQ(res.errors, r.errors) << r.name;
      EXPECT_TRUE(res.console.ends_with(r.console)) << r.name << ": " << res.console;
    } else {
      EXPECT_EQ(res.errors.rfind(r.errors, 0), 0u) << r.name << ": " << res.errors;
      EXPECT_NE(res.console.find(r.console), std::string::npos) << r.name << ": " << res.console;
      EXPECT_EQ(res.console.find('\x1b'), std::string::npos) << r.name;
    }
    EXPECT_EQ(testsupport::entries(dir.path), before) << r.name;
  }
}

// Damaged netCDF-4 files on which netCDF-C (HDF5 below it) faults, as
// ncdump does: the run ends with one line naming the file, with status 2
// where the file is looked into before the run and 255 where it is read
// during it; nothing of the run is left behind. The files in
// netcdf/tests/damaged are netCDF-4 files of a 2 x 2 grid (tas, one year)
// with a byte changed: heap.nc one of the global heap that holds the
// variables' dimension scales.
TEST(NetcdfRuns, DamagedFilesThatNetcdfCFaultsOn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer ends the run at the library's faulty copy, before it faults";
#endif
  const fs::path damaged = fs::path(QUEENS_SOURCE_DIR) / "netcdf" / "tests" / "damaged";
  const std::string fault = ": netCDF-C failed while reading it: the file is damaged, or is not a "
                            "netCDF file that netCDF-C can read\n";
  const struct row {
    const char *file;
    std::vector<std::string> more;
    int status;
    std::string errors;
  } rows[] = {
      {"heap.nc", {}, 2, "queens: damaged.nc" + fault},
      {"heap.nc", {"--variable", "tas"}, 2, "queens: damaged.nc, variable tas" + fault},
  };
  for (const row &r : rows) {
    if (!nctest::ncdumpfaults((damaged / r.file).string())) {
      GTEST_SKIP() << "ncdump does not fault on " << r.file << ": this netCDF-C reads it";
    }
    tempdir dir;
    fs::copy(damaged / r.file, dir.path / "damaged.nc");
    std::vector<std::string> args = {"--data",      "damaged.nc", "--output",       "out.nc",
                                     "--weighting", "1",          "--weights-file", "weights.csv"};
    args.insert(args.end(), r.more.begin(), r.more.end());
    auto res = queenstest::runqueens(dir.path, "", args);
    EXPECT_EQ(res.status, r.status) << r.file << ": " << res.errors;
    EXPECT_EQ(res.errors, r.errors) << r.file;
    EXPECT_EQ(testsupport::entries(dir.path), std::vector<std::string>{"damaged.nc"}) << r.file;
  }
}

// A damaged netCDF-4 file on which netCDF-C (HDF5 below it) goes round for
// ever, as ncdump does: the description of the file ends at its limit of
// processor time with one line naming the file, status 2, nothing left
// behind. netcdf/tests/damaged/loop.nc is a netCDF-4 file of a 2 x 2 grid
// with one byte of the global heap of its dimension scales changed.
TEST(NetcdfRuns, DamagedFileThatNetcdfCGoesRoundOn) {
  const fs::path damaged = fs::path(QUEENS_SOURCE_DIR) / "netcdf" / "tests" / "damaged";
  tempdir dir;
  fs::copy(damaged / "loop.nc", dir.path / "damaged.nc");
  auto res = queenstest::runqueens(dir.path, "",
                                   {"--data", "damaged.nc", "--output", "out.nc", "--weighting",
                                    "1", "--weights-file", "weights.csv"});
  const std::string stuck = "netCDF-C did not finish reading its description in 30 s of processor "
                            "time: the file is damaged, or is not a netCDF file that netCDF-C can "
                            "read\n";
  if (res.errors.find("did not finish") == std::string::npos) {
    GTEST_SKIP() << "this netCDF-C reads loop.nc without going round: " << res.errors;
  }
  EXPECT_EQ(res.status, 2);
  EXPECT_EQ(res.errors, "queens: damaged.nc: " + stuck);
  EXPECT_EQ(testsupport::entries(dir.path), std::vector<std::string>{"damaged.nc"});
}

// A signal that ends a run with a netCDF output leaves the file under the
// output's name as it was, no temporary file beside it, and the line that
// names the signal says so: the output is written only at the run's end.
TEST(NetcdfRuns, InterruptedLeavesTheOutputAsItWas) {
  NCTEST_NEED_NCGEN();
  struct row {
    const char *name;
    std::vector<std::string> args;
    std::string answers; // typed up to the question the signal comes at
  } rows[] = {
      {"text records in, at the weighting question", {},
       "grid.coord\ngrid.monthly\n1981\n1983\n(i5,12f7.2)\nout.nc\n"},
      {"netCDF in, at the open of a weights file that is a FIFO",
       {"--data", "float_grid.nc", "--output", "out.nc", "--weighting", "1", "--quiet",
        "--weights-file", "weights"},
       ""},
  };
  for (const row &r : rows) {
    tempdir dir;
    queenstest::copyexample(dir.path);
    nctest::fixture(dir, "float_grid");
    ASSERT_EQ(::mkfifo(dir.file("weights").c_str(), 0644), 0);
    writefile(dir.path / "out.nc", "the user's file\n");
    writefile(dir.path / ".stderr", "");
    const std::vector<std::string> before = testsupport::entries(dir.path);
    auto child = testsupport::start([&] {
      if (::chdir(dir.path.c_str()) != 0) ::_exit(120);
      int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(122);
      std::vector<char *> argv{const_cast<char *>(queenstest::queens.c_str())};
      for (const std::string &a : r.args) argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(121);
    });
    if (r.answers.empty()) {
      // The run waits in the open of the FIFO once its output is begun (its
      // temporary file is there); a signal that comes before the open is
      // taken up by the next one.
      for (int k = 0; k < 500 && testsupport::entries(dir.path).size() == before.size(); ++k) ::usleep(10000);
      for (int k = 0; k < 3; ++k, ::usleep(100000)) ::kill(child.pid, SIGTERM);
    } else {
      testsupport::send(child, r.answers);
      ASSERT_TRUE(testsupport::readuntil(child, "(2)   ==> ")) << r.name;
      ::kill(child.pid, SIGTERM);
    }
    EXPECT_EQ(testsupport::finish(child), 128 + SIGTERM) << r.name;
    const std::string said = readfile(dir.path / ".stderr");
    EXPECT_NE(said.find("queens: SIGTERM ended the run: every file is written out up to its "
                        "last whole record; the netCDF output out.nc is left as it was\n"),
              std::string::npos)
        << r.name << "\n"
        << said;
    EXPECT_EQ(readfile(dir.path / "out.nc"), "the user's file\n") << r.name;
    EXPECT_EQ(testsupport::entries(dir.path), before) << r.name;
  }
}

// Longitudes round the whole circle (0 to 270 by 90, in a noleap calendar,
// latitude north to south, the axes last but one level of length 1) turn
// the wrap on, with a note, unless --no-wrap is given.
TEST(NetcdfRuns, WrapFoundOnTheAxes) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  nctest::fixture(dir, "double_descending");
  struct row {
    std::vector<std::string> more;
    std::string errors;
    const char *first; // grid point 1's raw weight line
  } rows[] = {
      {{},
       "queens: double_descending.nc: its longitudes go round the whole circle: the wrap is on (--no-wrap turns it off)\n",
       "     1    6   1.000   1.000   1.000   1.000   1.000   1.000\n"},
      {{"--no-wrap"}, "", "     1    4   1.000   1.000   1.000   1.000\n"},
  };
  for (const row &r : rows) {
    std::vector<std::string> args = {"--data", "double_descending.nc", "--output",
                                     "out.nc", "--weighting",          "0"};
    args.insert(args.end(), r.more.begin(), r.more.end());
    auto res = queenstest::runqueens(dir.path, "", args);
    EXPECT_EQ(res.status, 0) << res.errors;
    EXPECT_EQ(res.errors, r.errors);
    EXPECT_NE(res.console.find(r.first), std::string::npos) << res.console;
    EXPECT_NE(nctest::ncdump(dir.file("out.nc"), "-h").find("float pr(lat, lon, lev, time) ;"),
              std::string::npos)
        << "the input's order of dimensions";
  }
}

// A record format that a run does not use is noted: with a netCDF data
// file and a netCDF output. It reads a text data file and writes a text
// output.
TEST(NetcdfRuns, FormatWithoutRecordsIsNoted) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  queenstest::copyexample(dir.path);
  nctest::fixture(dir, "float_grid");
  const std::string note = "queens: --format has no effect with a netCDF data file and a netCDF "
                           "output: no record is read or written under it\n";
  const struct row {
    std::vector<std::string> args;
    bool noted;
  } rows[] = {
      {{"--data", "float_grid.nc", "--output", "out.nc"}, true},
      {{"--data", "float_grid.nc", "--output", "out.txt", "--missing", "-9999"}, false},
      {{"--coords", "grid.coord", "--data", "grid.monthly", "--first-year", "1981", "--last-year",
        "1983", "--output", "out.nc"},
       false},
  };
  for (const row &r : rows) {
    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"--format", "(i5,12f7.2)", "--weighting", "1", "--quiet"});
    auto res = queenstest::runqueens(dir.path, "", args);
    EXPECT_EQ(res.status, 0) << res.errors;
    EXPECT_EQ(res.errors.find(note) != std::string::npos, r.noted) << args[1] << ": " << res.errors;
  }
}

// At the dialogue a netCDF file is named for the coordinate file and the
// monthly data file, and each question asked again.
TEST(NetcdfRuns, DialogueAsksAgain) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  queenstest::copyexample(dir.path);
  nctest::fixture(dir, "float_grid");
  writefile(dir.path / "answers", "float_grid.nc\ngrid.coord\nfloat_grid.nc\ngrid.monthly\n1981\n"
                                  "1983\n(i5,12f7.2)\nout.txt\n1\n\n");
  auto res = queenstest::runqueens(dir.path, dir.path / "answers");
  EXPECT_EQ(res.status, 0);
  const std::string told = "queens: 'float_grid.nc' is a netCDF file: netCDF files are read in "
                           "batch runs, with the options to use (--data, --output, --weighting; "
                           "see queens --help)\n";
  EXPECT_EQ(res.errors, told + told +
                        "queens: every correlation leaves out months 1 to 3: grid point 1 holds "
                        "-10.0 in 3 of its first 48 months\n");
  for (const char *prompt : {" Enter the gridded data coordinate file name     ==> ",
                             " Enter the gridded monthly data file name        ==> "}) {
    std::size_t count = 0;
    for (std::size_t at = res.console.find(prompt); at != std::string::npos;
         at = res.console.find(prompt, at + 1))
      ++count;
    EXPECT_EQ(count, 2u) << prompt;
  }
  EXPECT_TRUE(fs::exists(dir.path / "out.txt"));
}

// netCDF-C is loaded only when a run opens or creates a netCDF file. With a
// file under the library's name that is no shared object, found first on
// LD_LIBRARY_PATH, a run of text files goes as before, and a run that names
// a netCDF file is refused before anything is read, with the loader's reason.
TEST(NetcdfRuns, LibraryLoadedOnlyForNetcdfFiles) {
  NCTEST_NEED_NCGEN();
  tempdir dir;
  queenstest::copyexample(dir.path);
  nctest::fixture(dir, "float_grid");
  fs::create_directory(dir.path / "lib");
  writefile(dir.path / "lib" / QUEENS_NETCDF_SONAME, "no shared object\n");
  const std::string lib = dir.file("lib");
  const auto unloadable = [lib] { ::setenv("LD_LIBRARY_PATH", lib.c_str(), 1); };
  const std::vector<std::string> text = {
      "--coords",    "grid.coord",  "--data",  "grid.monthly", "--first-year",
      "1981",        "--last-year", "1983",    "--format",     "(i5,12f7.2)",
      "--weighting", "1",           "--output"};
  auto with = [&text](const char *output) {
    std::vector<std::string> args = text;
    args.push_back(output);
    return args;
  };
  auto plain = queenstest::runqueens(dir.path, "", with("plain.txt"));
  ASSERT_EQ(plain.status, 0) << plain.errors;
  auto without =
      testsupport::runprogram(queenstest::queens, with("out.txt"), dir.path, "", unloadable);
  EXPECT_EQ(without.status, 0) << without.errors;
  EXPECT_EQ(without.errors, plain.errors);
  EXPECT_EQ(without.console, plain.console);
  EXPECT_EQ(readfile(dir.path / "out.txt"), readfile(dir.path / "plain.txt"));

  struct row {
    std::vector<std::string> args;
    std::string start; // of the line on standard error, the loader's reason after it
  } rows[] = {
      {{"--data", "float_grid.nc", "--output", "out.nc", "--weighting", "1"},
       "queens: float_grid.nc: netCDF-C cannot be loaded, which reads and writes netCDF files: "},
      {with("out.nc"),
       "queens: --output: 'out.nc' is a netCDF output, and netCDF-C cannot be loaded: "},
  };
  for (const row &r : rows) {
    auto res = testsupport::runprogram(queenstest::queens, r.args, dir.path, "", unloadable);
    EXPECT_EQ(res.status, 2) << r.start;
    EXPECT_EQ(res.errors.rfind(r.start, 0), 0u) << res.errors;
    EXPECT_NE(res.errors.find(QUEENS_NETCDF_SONAME), std::string::npos) << res.errors;
    EXPECT_EQ(res.console, "");
    EXPECT_FALSE(fs::exists(dir.path / "out.nc"));
  }
}

} // namespace
