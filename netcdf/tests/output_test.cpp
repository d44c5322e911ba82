// The netCDF-4 output: what it copies from the input, what it makes for a
// grid of points, its values read back bit for bit, its chunks and
// compression, its lock, and nothing left behind when a run fails.
#include "netcdf/output.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "netcdf/inputgrid.h"
#include "netcdf/ncfile.h"
#include "netcdf/readslabs.h"
#include "netcdf/tests/fixtures.h"
#include "netcdf/textgrid.h"
#include "tests/support/files.h"

using testsupport::entries;

namespace {

// Comparing bit patterns tells -0 from +0 and lets a NaN match itself, neither of which == on
// floats does.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Grid point p's month k of a made-up series: values of every exponent.
float series(std::size_t p, std::size_t k) {
  // The sum is cut to 32 bits, so large p and k wrap. Point 0, month 0 is the float just above 1;
  // a month adds a little less than one exponent step (0x00800000) and a point a little more than
  // two, so a swapped point or month shows up as a wrong value.
  return std::bit_cast<float>(
      static_cast<std::uint32_t>(0x3f800001u + p * 0x01234567u + k * 0x00765431u));
}

// Leaves the years and the source, input or grid, for each test to set; deflate and mode keep
// their defaults unless a test changes them.
netcdf::outputspec specfor(const std::string &path) {
  netcdf::outputspec s;
  s.path = path;
  s.history = "2027-01-02T03:04:05Z: queens --data in.nc --output out.nc --weighting 1";
  return s;
}

TEST(Output, FollowsTheInput) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  const netcdf::inputgrid g = netcdf::describe(nctest::fixture(dir, "float_grid"), "");
  netcdf::outputspec s = specfor(dir.file("out.nc"));
  const float fill = -9999.0f;
  // One year of a fixture that also holds 2000, so the output has to take its part of the input's
  // time axis and not the whole of it.
  s.firstyear = 2001;
  s.years = 1;
  s.input = &g;
  {
    netcdf::output out(s);
    EXPECT_EQ(entries(dir.path).size(), 4u)
        << "the fixture, its CDL, the output's name and the temporary";
    out.define("weighting 1", fill);
    std::vector<float> one(12);
    for (std::size_t p = 0; p < g.points(); ++p) {
      for (std::size_t k = 0; k < 12; ++k) one[k] = series(p, k);
      // A single fill value among real ones: the read below must count exactly one and hand it
      // back as -1.
      if (p == 4) one[3] = fill;
      // Points are numbered from 1 here, while p counts from 0.
      out.put(static_cast<int>(p + 1), one.data());
    }
    // finish gives the output its final name and the temporary is gone, as the listing after the
    // block checks; without it the run counts as failed and its file is dropped.
    out.finish();
  }
  EXPECT_EQ(entries(dir.path),
            (std::vector<std::string>{"float_grid.cdl", "float_grid.nc", "out.nc"}));

  const netcdf::inputgrid back = netcdf::describe(s.path, "tas");
  EXPECT_EQ(back.firstyear, 2001);
  EXPECT_EQ(back.lastyear, 2001);
  EXPECT_EQ(back.lon, g.lon);
  EXPECT_EQ(back.lat, g.lat);
  EXPECT_EQ(back.type, NC_FLOAT);
  std::vector<float> values(g.points() * 12);
  const netcdf::ncfile f = netcdf::ncfile::open(s.path);
  // The result is the number of fill values met, each replaced by -1. The values come point by
  // point, 12 months apart, so month k of point p is at p * 12 + k.
  EXPECT_EQ(netcdf::readmonths(f, back, 0, 12, values.data(), 12, -1.0f, std::nullopt, {}), 1u);
  for (std::size_t p = 0; p < g.points(); ++p) {
    for (std::size_t k = 0; k < 12; ++k) {
      const float want = p == 4 && k == 3 ? -1.0f : series(p, k);
      ASSERT_EQ(bits(values[p * 12 + k]), bits(want)) << p << " " << k;
    }
  }
  EXPECT_EQ(f.text(back.varid, "units"), "degC");
  EXPECT_EQ(f.text(back.varid, "long_name"), "monthly mean temperature");
  EXPECT_EQ(f.number(back.varid, "_FillValue")->values, std::vector<double>{-9999.0});
  EXPECT_EQ(f.text(NC_GLOBAL, "title"), "float fixture");
  // The run's own line goes before the history taken from the input, parted by one line break.
  EXPECT_EQ(f.text(NC_GLOBAL, "history"), s.history + "\nmade by hand");
  EXPECT_EQ(f.text(NC_GLOBAL, netcdf::rulesattribute), "weighting 1");
  EXPECT_EQ(f.text(NC_GLOBAL, "history")->find('\n'), s.history.size());
  EXPECT_LT(f.varid("crs"), 0) << "a variable that is not an axis of the variable is left out";
  int shuffle = 0;
  int deflate = 0;
  int level = 0;
  // The spec's deflate was left alone, so these are the defaults: shuffle on, level 1.
  ASSERT_EQ(nc_inq_var_deflate(f.id(), back.varid, &shuffle, &deflate, &level), NC_NOERR);
  EXPECT_EQ(shuffle, 1);
  EXPECT_EQ(deflate, 1);
  EXPECT_EQ(level, 1);
  double time[12];
  ASSERT_EQ(nc_get_var_double(f.id(), f.varid("time"), time), NC_NOERR);
  // 380.5 is 365 + 15.5 and 714.5 is 365 + 334 + 15.5: the middles of a January and a December one
  // 365-day year after day 0. An axis begun afresh at the output's first year would start at 15.5.
  EXPECT_EQ(time[0], 380.5) << "the time axis of the years written";
  EXPECT_EQ(time[11], 714.5);
  int format = 0;
  ASSERT_EQ(nc_inq_format(f.id(), &format), NC_NOERR);
  EXPECT_EQ(format, NC_FORMAT_NETCDF4);
}

TEST(Output, GridOfPointsFromText) {
  testsupport::tempdir dir;
  // Three points of a 2 x 2 grid, given column by column.
  const float x[] = {10.25f, 10.25f, 10.75f};
  const float y[] = {45.25f, 45.75f, 45.25f};
  const netcdf::textgrid grid = netcdf::gridof(x, y, 3, 0.5f, 0.0005f);
  ASSERT_TRUE(grid.gridded);
  netcdf::outputspec s = specfor(dir.file("grid.nc4"));
  s.firstyear = 1999;
  s.years = 2;
  s.grid = &grid;
  s.deflate = 0;
  {
    netcdf::output out(s);
    out.define("weighting 0", 9.96921e36f);
    // Room for the 3 points given, not for the 4 cells of the grid.
    EXPECT_EQ(out.room(), 3u);
    std::vector<float> one(24);
    for (int p = 0; p < 3; ++p) {
      for (std::size_t k = 0; k < 24; ++k) one[k] = series(static_cast<std::size_t>(p), k);
      out.put(p + 1, one.data());
    }
    out.finish();
  }
  const netcdf::inputgrid back = netcdf::describe(s.path, "");
  EXPECT_EQ(back.variable, "smoothed");
  EXPECT_EQ(back.lon, (std::vector<double>{10.25, 10.75}));
  EXPECT_EQ(back.lat, (std::vector<double>{45.25, 45.75}));
  EXPECT_EQ(back.firstyear, 1999);
  EXPECT_EQ(back.lastyear, 2000);
  const netcdf::ncfile f = netcdf::ncfile::open(s.path);
  std::vector<float> values(4 * 24);
  // 24 fill values are the 24 months of the one empty cell, 1 x 24.
  EXPECT_EQ(netcdf::readmonths(f, back, 0, 24, values.data(), 24, -1.0f, std::nullopt, {}), 24u)
      << "the cell without a point is all fill";
  // Cells run along longitude first, j * 2 + i: the second point (10.25, 45.75) has i = 0, j = 1
  // and so cell 2, the third (10.75, 45.25) cell 1. Cell 3 has no point.
  const std::size_t cellof[] = {0, 2, 1};
  for (std::size_t p = 0; p < 3; ++p) {
    for (std::size_t k = 0; k < 24; ++k) {
      ASSERT_EQ(bits(values[cellof[p] * 24 + k]), bits(series(p, k)));
    }
  }
  EXPECT_EQ(values[3 * 24], -1.0f);
  double time[24];
  double bnds[48];
  ASSERT_EQ(nc_get_var_double(f.id(), f.varid("time"), time), NC_NOERR);
  ASSERT_EQ(nc_get_var_double(f.id(), f.varid("time_bnds"), bnds), NC_NOERR);
  // Each time is the middle of its month's bounds: January 0 to 31 gives 15.5, February 31 to 59
  // gives 45. The bounds are start and end pairs, so bnds[47] ends the 24th month, at 365 + 366 =
  // 731.
  EXPECT_EQ(time[0], 15.5);
  EXPECT_EQ(time[1], 45.0);
  EXPECT_EQ(bnds[0], 0.0);
  EXPECT_EQ(bnds[1], 31.0);
  EXPECT_EQ(bnds[47], 731.0) << "1999 and the leap year 2000";
  EXPECT_EQ(f.text(f.varid("time"), "units"), "days since 1999-01-01");
  EXPECT_EQ(f.text(f.varid("time"), "calendar"), "standard");
  EXPECT_EQ(f.text(f.varid("time"), "bounds"), "time_bnds");
}

TEST(Output, ListOfPointsFromText) {
  testsupport::tempdir dir;
  const float x[] = {0.0f, 0.3f};
  const float y[] = {0.0f, 0.0f};
  // 0.3 rounds to step 1 of 0.5, which lies 0.2 away, far beyond the tolerance, so the points stay
  // a list.
  const netcdf::textgrid grid = netcdf::gridof(x, y, 2, 0.5f, 0.0005f);
  ASSERT_FALSE(grid.gridded);
  netcdf::outputspec s = specfor(dir.file("points.nc"));
  s.firstyear = 2000;
  s.years = 1;
  s.grid = &grid;
  {
    netcdf::output out(s);
    out.define("weighting 0", 9.96921e36f);
    // Each point has one constant for all its months, so the first two values read back tell
    // (time, point) order from (point, time).
    std::vector<float> one(12, 2.5f);
    out.put(1, one.data());
    one.assign(12, -3.0f);
    out.put(2, one.data());
    out.finish();
  }
  const netcdf::ncfile f = netcdf::ncfile::open(s.path);
  const int v = f.varid("smoothed");
  ASSERT_GE(v, 0);
  EXPECT_EQ(f.text(v, "coordinates"), "lat lon");
  float values[24];
  ASSERT_EQ(nc_get_var_float(f.id(), v, values), NC_NOERR);
  EXPECT_EQ(values[0], 2.5f) << "(time, point): January of both points first";
  EXPECT_EQ(values[1], -3.0f);
  float lon[2];
  ASSERT_EQ(nc_get_var_float(f.id(), f.varid("lon"), lon), NC_NOERR);
  EXPECT_EQ(lon[1], 0.3f);
}

// An output of the float fixture's two years, g its description.
netcdf::outputspec floatgrid(const testsupport::tempdir &dir, netcdf::inputgrid &g) {
  g = netcdf::describe(nctest::fixture(dir, "float_grid"), "");
  netcdf::outputspec s = specfor(dir.file("out.nc"));
  s.firstyear = 2000;
  s.years = 2;
  // The spec holds a pointer to g, which is why the caller owns g and must keep it alive for as
  // long as the spec is used.
  s.input = &g;
  return s;
}

TEST(Output, LockedAndLeftAsItWas) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  netcdf::inputgrid g;
  const netcdf::outputspec s = floatgrid(dir, g);
  const std::string before = "an existing file\n";
  testsupport::writefile(s.path, before);
  {
    netcdf::output first(s);
    // The lock holds within one process too: a second output of the same path is refused while the
    // first exists.
    EXPECT_THROW(netcdf::output second(s), netcdf::inuse);
    first.discard();
  }
  EXPECT_EQ(testsupport::readfile(s.path), before) << "an existing output is left as it was";
  EXPECT_EQ(entries(dir.path).size(), 3u);
  std::filesystem::remove(s.path);
  {
    // Destroyed without finish, as when a run fails midway. The output's name did not exist
    // before, so it has to go as well, leaving the fixture and its CDL.
    netcdf::output failing(s);
    failing.define("weighting 1", -9999.0f);
    std::vector<float> one(24, 1.0f);
    failing.put(1, one.data());
  }
  EXPECT_EQ(entries(dir.path).size(), 2u) << "neither the temporary nor the name made for the lock";
}

TEST(Output, NewFileMode) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  netcdf::inputgrid g;
  netcdf::outputspec s = floatgrid(dir, g);
  s.mode = 0640;
  // The umask belongs to the whole process, so it is fixed for the test and put back after. 022
  // takes nothing from 0640, while a plain 0666 would end as 0644, so the result shows that the
  // spec's mode was used.
  const mode_t before = ::umask(022);
  {
    netcdf::output out(s);
    out.define("weighting 1", -9999.0f);
    // No point has been put, and finish still leaves a file under the output's name.
    out.finish();
  }
  ::umask(before);
  struct stat st {};
  ASSERT_EQ(::stat(s.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Output, ChunksBalanceTimeAndSpace) {
  struct row {
    std::size_t months, rows, cols;
    std::vector<std::size_t> shape;
  } rows[] = {
      {120, 360, 720, {12, 97, 225}},
      {1800, 360, 720, {48, 6, 720}},
      {36, 11, 13, {36, 11, 13}},
      {24, 5, 1, {24, 5, 1}},
  };
  // Balance means that one cell's series and one month's map touch similar numbers of chunks. For
  // 120 x 360 x 720 the series crosses 120 / 12 = 10 chunks and the map 4 x 4 = 16; for 1800
  // months it is 38 against 60. The two small grids fit in a single chunk.
  for (const row &r : rows) {
    EXPECT_EQ(netcdf::chunkshape(r.months, r.rows, r.cols), r.shape) << r.months << " " << r.rows;
  }
}

} // namespace
