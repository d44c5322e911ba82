// netCDF data files described and read: the axes in any order and
// direction, the spacing and the wrap, the calendars, the values decoded
// into the store's columns, and every refusal with its message.
#include "netcdf/inputgrid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "netcdf/ncfile.h"
#include "netcdf/readslabs.h"
#include "netcdf/tests/fixtures.h"

namespace {

constexpr float v = -99.0f;

// Months [step0, step0 + months) of every grid point, column by column.
std::vector<float> readall(const netcdf::inputgrid &g, std::size_t step0, std::size_t months,
                           std::size_t *missing = nullptr) {
  // The file is opened afresh from the path kept in the description, so g does not have to hold an
  // open file.
  const netcdf::ncfile f = netcdf::ncfile::open(g.file);
  // The starting value is neither the missing code nor a value the tests expect, so a slot that
  // readmonths did not write shows up in a comparison.
  std::vector<float> out(g.points() * months, 12345.0f);
  // The distance between columns equals the number of months, so the columns lie end to end: month
  // k (from 0) of grid point p is at p x months + k. The empty function at the end means that no
  // progress is reported.
  const std::size_t n =
      netcdf::readmonths(f, g, step0, months, out.data(), months, v, std::nullopt, {});
  if (missing != nullptr) *missing = n;
  return out;
}

std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

TEST(InputGrid, FloatGrid) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  const netcdf::inputgrid g = netcdf::describe(nctest::fixture(dir, "float_grid"), "");
  EXPECT_EQ(g.variable, "tas");
  EXPECT_EQ(g.nlon(), 4u);
  EXPECT_EQ(g.nlat(), 3u);
  EXPECT_EQ(g.spacing, 0.5f);
  // The tolerance of the axes is a thousandth of the spacing.
  EXPECT_EQ(g.tolerance, 0.5f / 1000.0f);
  EXPECT_FALSE(g.wholecircle);
  EXPECT_EQ(g.firstyear, 2000);
  EXPECT_EQ(g.lastyear, 2001);
  // Months are numbered 12 x year + month - 1, so January 2000 is 24000.
  EXPECT_EQ(g.firstmonth, 12 * 2000);
  EXPECT_TRUE(g.dims[0].unlimited);
  std::size_t missing = 0;
  // Both whole years are read, so each grid point has a column of 24 values.
  const std::vector<float> out = readall(g, 0, 24, &missing);
  EXPECT_EQ(missing, 1u);
  EXPECT_EQ(out[0], 1.5f);
  EXPECT_EQ(out[1], 1.1f);
  EXPECT_EQ(out[2], v) << "the _FillValue";
  // Grid point index 5 is 1 x 4 + 1: the second latitude and the second longitude, both counted
  // from 0 in the index and from 1 in the message.
  EXPECT_EQ(out[5 * 24 + 3], -1.5f) << "grid point 6 (latitude 2, longitude 2), month 4";
  // The last month of the last of the 4 x 3 = 12 points, which is also the last slot of the
  // output.
  EXPECT_EQ(out[11 * 24 + 23], 249.0f);
}

TEST(InputGrid, DescendingLatitudeWholeCircleNoleapAnyOrder) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  const netcdf::inputgrid g = netcdf::describe(nctest::fixture(dir, "double_descending"), "pr");
  EXPECT_EQ(g.spacing, 90.0f);
  // Four longitudes 90 degrees apart make 360, so the axis closes on itself.
  EXPECT_TRUE(g.wholecircle);
  // The latitudes keep the file's order, north first here; they are not turned round, and the grid
  // point indices below follow that order.
  EXPECT_EQ(g.lat, (std::vector<double>{90, 0}));
  // Time is the last dimension of this variable and latitude the first, yet the columns come out
  // month by month as in the other tests. Dimension 2 is none of the three axes.
  EXPECT_EQ(g.tdim, 3);
  EXPECT_EQ(g.ydim, 0);
  EXPECT_EQ(g.xdim, 1);
  EXPECT_EQ(g.firstyear, 1990);
  EXPECT_EQ(g.lastyear, 1990);
  std::size_t missing = 0;
  const std::vector<float> out = readall(g, 0, 12, &missing);
  EXPECT_EQ(missing, 1u) << "the NaN";
  EXPECT_EQ(bits(out[0]), bits(0x1.99999ap-4f)) << "0.1 rounded once to single precision";
  // Slot 12 is January of the second grid point, as each column holds 12 months.
  EXPECT_EQ(out[12], 1.0f);
  EXPECT_EQ(out[13], v);
  EXPECT_EQ(out[7 * 12 + 11], 132.0f) << "latitude 0, longitude 270, December";
}

TEST(InputGrid, PackedShortsIn360DayCalendar) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  const netcdf::inputgrid g = netcdf::describe(nctest::fixture(dir, "packed_short"), "");
  EXPECT_EQ(g.firstyear, 1981);
  EXPECT_EQ(g.lastyear, 1981) << "July 1980 to December 1981 holds one whole year";
  // July 1980 is step 0, so January 1981 is step 6. The half year before it is passed over.
  EXPECT_EQ(g.stepof(1981), 6u);
  std::size_t missing = 0;
  // Reading starts at step 6, so out[0] is January 1981 and not the file's first month.
  const std::vector<float> out = readall(g, 6, 12, &missing);
  // Two in each of the two columns compared below, their February and March.
  EXPECT_EQ(missing, 4u);
  // The expected values use the same arithmetic as the decoding: double precision throughout, then
  // one rounding to float. Working in float would round twice and could differ in the last bit.
  const auto unpacked = [](int s) { return static_cast<float>(s * 0.01 + 10.0); };
  const std::vector<float> first{10.0f,
                                 v,
                                 v,
                                 unpacked(123),
                                 unpacked(7),
                                 unpacked(9),
                                 unpacked(11),
                                 unpacked(13),
                                 unpacked(15),
                                 unpacked(17),
                                 unpacked(19),
                                 unpacked(21)};
  const std::vector<float> second{unpacked(1),
                                  v,
                                  v,
                                  unpacked(-123),
                                  unpacked(8),
                                  unpacked(10),
                                  unpacked(12),
                                  unpacked(14),
                                  unpacked(16),
                                  unpacked(18),
                                  unpacked(20),
                                  unpacked(22)};
  // The second grid point's column begins at slot 12, right after the first one's.
  for (std::size_t k = 0; k < 12; ++k) {
    EXPECT_EQ(bits(out[k]), bits(first[k])) << "month " << k + 1;
    EXPECT_EQ(bits(out[12 + k]), bits(second[k])) << "month " << k + 1;
  }
}

// Chunks of 7 x 2 x 2 over 36 x 3 x 5, read from the second year on: slabs
// that begin inside a chunk and chunks cut by the ends of the dimensions;
// and the same values from a contiguous classic file.
TEST(InputGrid, ChunkedDeflatedAndContiguousAlike) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  const std::string text = testsupport::readfile(std::string(QUEENS_SOURCE_DIR) +
                                                 "/netcdf/tests/cdl/chunked_deflated.cdl");
  // The classic formats have no chunks: the fixture without its storage attributes.
  std::string contiguous;
  // Goes through the text line by line, newline included, and leaves out the lines that set an
  // attribute of v whose name begins with an underscore, where the chunk sizes and the deflation
  // are set.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at) + 1;
    if (text.substr(at, end - at).find("v:_") == std::string::npos)
      contiguous += text.substr(at, end - at);
    at = end;
  }
  // The name is the same on each pass, so each format's file replaces the one before it. The file
  // has to be described and read before the next pass.
  for (const char *kind : {"nc4", "classic", "64-bit offset", "cdf5"}) {
    const bool nc4 = std::string(kind) == "nc4";
    const netcdf::inputgrid g =
        netcdf::describe(nctest::fromcdl(dir, "chunked", nc4 ? text : contiguous, kind), "");
    if (nc4) {
      EXPECT_EQ(g.dims[0].chunk, 7u);
      EXPECT_EQ(g.dims[2].chunk, 2u);
    } else {
      // A chunk length of 0 marks a contiguous variable.
      EXPECT_EQ(g.dims[0].chunk, 0u) << kind;
    }
    EXPECT_EQ(g.firstyear, 1901);
    EXPECT_EQ(g.lastyear, 1903);
    // The year 1902 starts at step 12, inside the time chunk of steps 7 to 13, so the first slab
    // has to skip the steps before it. At the other end 36 = 5 x 7 + 1, so the last chunk holds a
    // single step.
    const std::vector<float> out = readall(g, g.stepof(1902), 24);
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t i = 0; i < 5; ++i) {
        for (std::size_t k = 0; k < 24; ++k) {
          // The fixture's values are step + 100 x j + i / 8, and k = 0 is step 12. The last slot,
          // with j = 2, i = 4 and k = 23, is 35 + 200 + 0.5 = 235.5. Such numbers are exact in a
          // float, so plain equality will do, and a value put in the wrong place differs from the
          // one expected there.
          const float want = static_cast<float>(12 + k) + static_cast<float>(j * 100) +
                             static_cast<float>(i) * 0.125f;
          ASSERT_EQ(out[(j * 5 + i) * 24 + k], want) << kind << " " << j << " " << i << " " << k;
        }
      }
    }
  }
}

// A small file over (time, lat, lon) with the given parts.
std::string cdl(const std::string &dims, const std::string &vars, const std::string &data) {
  // The dataset is named f and the three parts are put in as they stand, so each has to bring its
  // own semicolons.
  return "netcdf f {\ndimensions:\n" + dims + "\nvariables:\n" + vars + "\ndata:\n" + data +
         "\n}\n";
}

// The base that the rows of Refusals vary: a row replaces just the part that is to be refused, so
// that no other fault can answer first.
const std::string basedims = "time = 12 ; lat = 2 ; lon = 3 ;";
const std::string axes = "double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
                         "float lat(lat) ; lat:units = \"degrees_north\" ;\n"
                         "float lon(lon) ; lon:units = \"degrees_east\" ;\n";
// Steps of 30 days from day 15 fall once in each month of 2000: day 45 is in February, day 75 in
// March, and so on to day 345 in December.
const std::string basedata = "time = 15, 45, 75, 105, 135, 165, 195, 225, 255, 285, 315, 345 ;\n"
                             "lat = 0, 0.5 ; lon = 0, 0.5, 1 ;";

// Each row is a small file with one thing that cannot be read, with the message it must give. The
// messages name the variable at fault: the data variable for the grid, the time variable for the
// calendar, the units and the steps.
TEST(InputGrid, Refusals) {
  NCTEST_NEED_NCGEN();
  struct row {
    const char *what;
    std::string text;
    // Empty leaves the choice to describe, which then needs exactly one candidate. A name goes
    // straight to that variable, so its own faults are reported, as for the curvilinear grid and
    // the text values.
    std::string variable;
    // Only the end is compared because the message begins with the path of a temporary folder,
    // which differs from run to run.
    std::string message; // what the failure's message ends with
  };
  // The numbers lie just past the limits. The longitudes 0.5 and 1.001 are 0.501 apart, off by
  // 0.001 where 0.0005 is allowed. Days 45 and 105 fall in February and April, so March is left
  // out; days 0 and 1 both fall in January. Six months make no whole year. The data variables are
  // given no values, as these refusals come from the header and the axes.
  const row rows[] = {
      {"no such variable", cdl(basedims, axes + "float a(time, lat, lon) ;", basedata), "b",
       "f.nc, variable b: there is no such variable"},
      {"two candidates",
       cdl(basedims, axes + "float a(time, lat, lon) ; short b(time, lat, lon) ;", basedata), "",
       "f.nc: more than one variable has a time axis and two horizontal axes: a(time, lat, lon), "
       "b(time, lat, lon); name one with --variable"},
      {"none", cdl(basedims, axes + "float a(lat, lon) ;", basedata), "",
       "f.nc: no variable has a time axis and two horizontal axes (variables: time(time), "
       "lat(lat), lon(lon), a(lat, lon))"},
      {"curvilinear",
       cdl("time = 12 ; y = 2 ; x = 3 ;",
           "double time(time) ; time:units = \"days since 2000-01-01\" ;\n"
           "float lat(y, x) ; lat:units = \"degrees_north\" ;\n"
           "float lon(y, x) ; lon:units = \"degrees_east\" ;\n"
           "float a(time, y, x) ; a:coordinates = \"lon lat\" ;",
           "time = 15, 45, 75, 105, 135, 165, 195, 225, 255, 285, 315, 345 ;"),
       "a",
       "f.nc, variable a: its longitude or latitude is two-dimensional (lon(y, x)): a curvilinear "
       "grid cannot be read"},
      {"a level", cdl(basedims + " lev = 3 ;", axes + "float a(time, lev, lat, lon) ;", basedata),
       "",
       "f.nc, variable a: its dimension 'lev' of length 3 is not a time or horizontal axis: "
       "only other dimensions of length 1 can be read"},
      {"uneven longitudes",
       cdl(basedims, axes + "float a(time, lat, lon) ;",
           "time = 15, 45, 75, 105, 135, 165, 195, 225, 255, 285, 315, 345 ;"
           "lat = 0, 0.5 ; lon = 0, 0.5, 1.001 ;"),
       "",
       "f.nc, variable a: the longitude axis is not evenly spaced: its step from 0.5 to "
       "1.00100005 is not 0.5 within 0.000500000024"},
      {"latitudes turning back",
       cdl("time = 12 ; lat = 3 ; lon = 3 ;", axes + "float a(time, lat, lon) ;",
           "time = 15, 45, 75, 105, 135, 165, 195, 225, 255, 285, 315, 345 ;"
           "lat = 0, 0.5, 0 ; lon = 0, 0.5, 1 ;"),
       "",
       "f.nc, variable a: the latitude axis is not evenly spaced: its step from 0.5 to 0 is "
       "not 0.5 within 0.000500000024"},
      {"daily steps",
       cdl(basedims, axes + "float a(time, lat, lon) ;",
           "time = 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 ; lat = 0, 0.5 ; lon = 0, 0.5, 1 ;"),
       "",
       "f.nc, variable time: the time axis is not monthly and consecutive: step 1 (0) falls in "
       "2000-01, step 2 in 2000-01"},
      {"a month left out",
       cdl(basedims, axes + "float a(time, lat, lon) ;",
           "time = 15, 45, 105, 135, 165, 195, 225, 255, 285, 315, 345, 375 ;"
           "lat = 0, 0.5 ; lon = 0, 0.5, 1 ;"),
       "",
       "f.nc, variable time: the time axis is not monthly and consecutive: step 2 (45) falls in "
       "2000-02, step 3 in 2000-04"},
      {"unknown calendar",
       cdl(basedims, axes + "time:calendar = \"lunar\" ; float a(time, lat, lon) ;", basedata), "",
       "f.nc, variable time: the calendar 'lunar' is not one of standard, gregorian, "
       "proleptic_gregorian, julian, noleap, 365_day, all_leap, 366_day, 360_day"},
      {"months since",
       cdl(basedims,
           "double time(time) ; time:units = \"months since 2000-01-01\" ; time:axis = \"T\" ;\n"
           "float lat(lat) ; lat:units = \"degrees_north\" ;\n"
           "float lon(lon) ; lon:units = \"degrees_east\" ;\nfloat a(time, lat, lon) ;",
           basedata),
       "",
       "f.nc, variable time: its units 'months since 2000-01-01': the time unit 'months' is "
       "not days, hours, minutes or seconds"},
      {"no whole year",
       cdl("time = 6 ; lat = 2 ; lon = 3 ;", axes + "float a(time, lat, lon) ;",
           "time = 15, 45, 75, 105, 135, 165 ; lat = 0, 0.5 ; lon = 0, 0.5, 1 ;"),
       "", "f.nc, variable time: the time axis holds no whole year: 2000-01 to 2000-06"},
      {"text values", cdl(basedims, axes + "char a(time, lat, lon) ;", basedata), "a",
       "f.nc, variable a: its values are not bytes, shorts, ints, floats or doubles: they cannot "
       "be read"},
      {"a time dimension without its variable",
       cdl(basedims,
           "float lat(lat) ; lat:units = \"degrees_north\" ;\n"
           "float lon(lon) ; lon:units = \"degrees_east\" ;\nfloat a(time, lat, lon) ;",
           "lat = 0, 0.5 ; lon = 0, 0.5, 1 ;"),
       "a",
       "f.nc, variable a: no dimension of a(time, lat, lon) is a time axis (a coordinate "
       "variable with units \"UNIT since DATE\")"},
  };
  testsupport::tempdir dir;
  for (const row &r : rows) {
    // The name is always f, as the expected messages contain f.nc; each row's file replaces the
    // one before it.
    const std::string file = nctest::fromcdl(dir, "f", r.text);
    try {
      netcdf::describe(file, r.variable);
      // Reached only when describe returns. The failure is not fatal, so the remaining rows are
      // still tried.
      ADD_FAILURE() << r.what << ": not refused";
    } catch (const netcdf::failure &e) {
      const std::string message = e.what();
      // The whole message is printed when the end does not match, since the comparison itself
      // would only say false.
      EXPECT_TRUE(message.ends_with(r.message)) << r.what << ":\n" << message;
    }
  }
}

// Text attributes that a writer padded with blanks, as a Fortran program's
// fixed-length strings are, or ended with a NUL, name what they would name
// without them.
TEST(InputGrid, TextAttributesPaddedOrEndedWithANul) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  std::string steps;
  // Step k is day 15 + 30 x k, the middle of month k when each month has 30 days. The last, day
  // 2145, is in December 2005 in the 360_day calendar but in November 2005 in the standard one.
  // There 72 steps would have to share 71 months, so the axis is monthly only if the padded
  // calendar name is understood.
  for (int k = 0; k < 72; ++k) steps += std::to_string(15 + 30 * k) + (k < 71 ? ", " : " ;\n");
  // The second ending is the four characters \000 in the CDL text, which ncgen turns into one NUL
  // byte in the attribute.
  for (const char *end : {"   ", "\\000"}) {
    const std::string padded = end;
    const std::string text =
        cdl("time = 72 ; lat = 2 ; lon = 3 ;",
            "double time(time) ; time:units = \"days since 2000-01-01" + padded + "\" ;\n"
            "time:calendar = \"360_day" + padded + "\" ;\n"
            "float lat(lat) ; lat:units = \"degrees_north" + padded + "\" ;\n"
            "float lon(lon) ; lon:standard_name = \"longitude" + padded + "\" ;\n"
            "float a(time, lat, lon) ;",
            "time = " + steps + "lat = 0, 0.5 ; lon = 0, 0.5, 1 ;");
    const netcdf::inputgrid g = netcdf::describe(nctest::fromcdl(dir, "padded", text), "");
    // Latitude is recognised here by its units alone and longitude by its standard_name alone, so
    // both attributes are tried with the padding.
    EXPECT_EQ(g.ydim, 1) << "padded with '" << padded << "'";
    EXPECT_EQ(g.xdim, 2);
    EXPECT_EQ(g.firstyear, 2000) << "the 360_day calendar";
    // 72 months from January 2000 are six whole years.
    EXPECT_EQ(g.lastyear, 2005);
  }
}

// Three sorts of damage are tried: a file that is not netCDF at all, files that end too early, and
// a header with a false count. Each must end in a netcdf::failure; an exception of another type
// would leave the handlers here and fail the test.
TEST(InputGrid, NotNetcdfOrCut) {
  NCTEST_NEED_NCGEN();
  testsupport::tempdir dir;
  const std::string text = dir.file("text.nc");
  testsupport::writefile(text, "    1   10.25   45.25\n");
  EXPECT_THROW(netcdf::describe(text, ""), netcdf::failure);
  const std::string whole = nctest::fixture(dir, "chunked_deflated");
  const std::string bytes = testsupport::readfile(whole);
  const std::string cut = dir.file("cut.nc");
  // Half of a netCDF-4 file still begins with the right signature, so it is taken for netCDF and
  // refused only when the library opens it.
  testsupport::writefile(cut, bytes.substr(0, bytes.size() / 2));
  try {
    netcdf::describe(cut, "");
    ADD_FAILURE() << "a cut netCDF-4 file is not refused";
  } catch (const netcdf::failure &e) {
    // Only the beginning is compared: the path, the attempted step and the start of the library's
    // own text, whose wording after that belongs to the library.
    EXPECT_TRUE(std::string(e.what()).starts_with(cut + ": cannot open it: NetCDF: ")) << e.what();
  }
  // The library reads a classic file cut short as zeros where it ends: the
  // file's length is held against what its header declares.
  for (const char *kind : {"classic", "64-bit offset", "cdf5"}) {
    // The same fixture in each format, written over the one before. Its bytes are kept in memory,
    // and the shortened copies go to another file.
    const std::string full = nctest::fixture(dir, "float_grid", kind);
    const std::string classic = testsupport::readfile(full);
    // The uncut file comes first, so that a length check that asks for too much shows up here and
    // not as a refusal that seems right below.
    EXPECT_NO_THROW(netcdf::describe(full, "")) << kind;
    // One byte less shows that the length is checked to the last byte, half that a large loss is
    // noticed, and 40 bytes cut the file within its header.
    for (const std::size_t keep : {classic.size() - 1, classic.size() / 2, std::size_t{40}}) {
      testsupport::writefile(cut, classic.substr(0, keep));
      try {
        netcdf::describe(cut, "");
        ADD_FAILURE() << kind << " cut to " << keep << " bytes is not refused";
      } catch (const netcdf::failure &e) {
        const std::string message = e.what();
        EXPECT_TRUE(message.starts_with(cut + ": ")) << message;
        // When more than 40 bytes are kept the header can still be read, so the message gives the
        // length found and the length needed, which is that of the uncut file. At 40 bytes the
        // needed length cannot be known, and nothing is asked beyond the path and a colon.
        EXPECT_NE(message.find(keep > 40
                                   ? "the file is cut short: it holds " + std::to_string(keep) +
                                         " bytes, and its header and variables need " +
                                         std::to_string(classic.size())
                                   : std::string(": ")),
                  std::string::npos)
            << message;
      }
    }
    // A header whose count of dimensions is damaged runs past the file's
    // end: it is refused before the library reads it, which crashes on it.
    const std::size_t count = std::string_view(kind) == "cdf5" ? 8 : 4;
    // The damaged copy keeps its full length, so comparing the file's size with an expected one
    // would not be enough: the header itself has to be found to run past the end.
    std::string damaged = classic;
    // The count of dimensions comes after the 4 bytes of the signature, the number of records and
    // the 4-byte tag of the dimension list, so at 8 + count: byte 12, or byte 16 in CDF-5, whose
    // counts are 8 bytes wide. Numbers are stored with the highest byte first, so 7f followed by
    // ff bytes is the largest positive value.
    for (std::size_t k = 0; k < count; ++k) damaged[8 + count + k] = k == 0 ? '\x7f' : '\xff';
    testsupport::writefile(cut, damaged);
    try {
      netcdf::describe(cut, "");
      ADD_FAILURE() << kind << " with a damaged count of dimensions is not refused";
    } catch (const netcdf::failure &e) {
      // Here the whole message is compared. It gives the file's true length but no needed length,
      // since the header does not end within the file.
      EXPECT_EQ(std::string(e.what()), cut + ": the file is cut short: it holds " +
                                           std::to_string(classic.size()) +
                                           " bytes, not all of its header")
          << kind;
    }
  }
}

} // namespace
