// Whole runs on grids of other spacings, global grids under the longitude
// wrap, and data with a missing-value code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

#include "driver/tests/runqueens.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using queenstest::runqueens;
using testsupport::readfile;
using testsupport::tempdir;

namespace {

const fs::path exampledir = fs::path(QUEENS_SOURCE_DIR) / "examples";
const fs::path expecteddir = fs::path(QUEENS_SOURCE_DIR) / "driver" / "tests" / "gridoptions";

// A complete grid of nx x ny cells of the given step from (x0, y0), x
// varying fastest, its coordinates written with `decimals` decimals, and one
// year (2000) of monthly values for every cell under (i5,12f6.1).
void writegrid(const fs::path &dir, double x0, double y0, int nx, int ny, double step,
               int decimals = 2) {
  std::ofstream coord(dir / "grid.coord");
  std::ofstream monthly(dir / "grid.monthly");
  char line[128];
  int n = 0;
  for (int iy = 0; iy < ny; ++iy) {
    for (int ix = 0; ix < nx; ++ix) {
      ++n;
      std::snprintf(line, sizeof line, "%14.*f%14.*f\n", decimals, x0 + step * ix, decimals,
                    y0 + step * iy);
      coord << line;
      std::snprintf(line, sizeof line, "%7d  cell\n 2000", n);
      monthly << line;
      for (int m = 0; m < 12; ++m) {
        std::snprintf(line, sizeof line, "%6.1f", static_cast<double>((n * 7 + m * m * 3) % 41) - 20.0);
        monthly << line;
      }
      monthly << '\n';
    }
  }
}

void writeanswers(const fs::path &dir, const std::string &iopt) {
  std::ofstream(dir / "answers") << "grid.coord\ngrid.monthly\n2000\n2000\n(i5,12f6.1)\nout\n"
                                 << iopt << "\n\n";
}

// The number of members of every grid point, in order, from the weight
// report: after the heading an empty line, the raw and the normalised line
// per grid point, columns 7 to 11 the count (columns 2 to 6, the grid point,
// are asterisks past 99999).
std::vector<int> members(const std::string &console) {
  std::vector<int> nn;
  std::istringstream lines(console);
  std::string line;
  while (std::getline(lines, line) && line.find("Grid  Npts") == std::string::npos) {
  }
  for (int k = 0; std::getline(lines, line);) {
    if (line.empty()) continue;
    int count = 0;
    if (line.size() < 11 || std::sscanf(line.substr(6, 5).c_str(), "%d", &count) != 1) break;
    if (k++ % 2 == 0) {
      nn.push_back(count);
    } else {
      EXPECT_EQ(nn.back(), count) << "grid point " << nn.size() << ": two counts";
    }
  }
  return nn;
}

// Every grid point of an nx x ny grid has 9 members, except those on the
// first and the last row, which have 6.
void expectglobal(const std::vector<int> &nn, int nx, int ny) {
  ASSERT_EQ(static_cast<int>(nn.size()), nx * ny);
  int wrong = 0;
  for (int k = 0; k < nx * ny; ++k) {
    const int row = k / nx;
    const int want = row == 0 || row == ny - 1 ? 6 : 9;
    if (nn[static_cast<std::size_t>(k)] != want && ++wrong <= 5) {
      ADD_FAILURE() << "grid point " << k + 1 << " (row " << row << "): "
                    << nn[static_cast<std::size_t>(k)] << " members";
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Every grid point of a complete nx x ny grid has 9 members inside, 6 on an
// edge, 4 at a corner.
void expectcomplete(const std::vector<int> &nn, int nx, int ny) {
  ASSERT_EQ(static_cast<int>(nn.size()), nx * ny);
  int wrong = 0;
  for (int k = 0; k < nx * ny; ++k) {
    const int ix = k % nx, iy = k / nx;
    const int edges = (ix == 0 || ix == nx - 1) + (iy == 0 || iy == ny - 1);
    const int want = edges == 0 ? 9 : edges == 1 ? 6 : 4;
    if (nn[static_cast<std::size_t>(k)] != want && ++wrong <= 5) {
      ADD_FAILURE() << "grid point " << k + 1 << ": " << nn[static_cast<std::size_t>(k)]
                    << " members";
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Grids whose spacing binary fractions cannot hold: under --spacing their
// positions match within D / 1000, and a complete grid is complete.
TEST(GridOptions, FineGridsUnderSpacing) {
  const struct {
    double x0, y0, step;
    int decimals;
    std::string spacing;
  } grids[] = {
      {10.35, 45.15, 0.1, 2, "0.1"},
      {-5.025, 40.025, 0.05, 3, "0.05"},
      {100.1, -30.1, 0.2, 1, "0.2"},
      {10.0 + 1.0 / 24, 45.0 + 1.0 / 24, 1.0 / 12, 5, "0.0833333"},
  };
  for (const auto &g : grids) {
    SCOPED_TRACE(g.spacing);
    tempdir run("gridopts-fine");
    writegrid(run.path, g.x0, g.y0, 50, 30, g.step, g.decimals);
    writeanswers(run.path, "1");
    const auto result = runqueens(run.path, run.path / "answers", {"--spacing", g.spacing});
    ASSERT_EQ(result.status, 0) << result.errors;
    expectcomplete(members(result.console), 50, 30);
    EXPECT_EQ(result.errors.find("neighbour"), std::string::npos) << result.errors;
  }
}

TEST(GridOptions, GlobalTenthOfADegreeBandUnderWrap) {
  for (double west : {-179.95, 0.05}) {
    SCOPED_TRACE(west);
    tempdir run("gridopts-tenth");
    writegrid(run.path, west, -0.15, 3600, 4, 0.1);
    writeanswers(run.path, "0");
    const auto result = runqueens(run.path, run.path / "answers", {"--spacing", "0.1", "--wrap"});
    ASSERT_EQ(result.status, 0) << result.errors;
    expectglobal(members(result.console), 3600, 4);
  }
}

TEST(GridOptions, GlobalHalfDegreeGridUnderWrap) {
  tempdir run("gridopts-global");
  writegrid(run.path, -179.75, -89.75, 720, 360, 0.5);
  writeanswers(run.path, "0");
  const auto result = runqueens(run.path, run.path / "answers", {"--wrap"});
  ASSERT_EQ(result.status, 0) << result.errors;
  expectglobal(members(result.console), 720, 360);
}

TEST(GridOptions, GlobalGridFrom0To360UnderSpacingAndWrap) {
  tempdir run("gridopts-global360");
  writegrid(run.path, 2.5, -87.5, 72, 36, 5.0);
  writeanswers(run.path, "1");
  const auto result = runqueens(run.path, run.path / "answers", {"--spacing", "5", "--wrap"});
  ASSERT_EQ(result.status, 0) << result.errors;
  expectglobal(members(result.console), 72, 36);
}

// A 1 degree grid under --spacing 1 is smoothed as the same grid written at
// 0.5 degrees without the option: the same neighbourhoods, the same bytes.
TEST(GridOptions, OneDegreeGridUnderSpacing1) {
  tempdir one("gridopts-1deg");
  tempdir half("gridopts-halfdeg");
  writegrid(one.path, 0.5, 30.5, 30, 20, 1.0);
  writegrid(half.path, 0.25, 15.25, 30, 20, 0.5);
  std::ofstream(half.path / "grid.monthly") << readfile(one.path / "grid.monthly");
  for (const auto &dir : {one.path, half.path}) writeanswers(dir, "1");

  const auto plain = runqueens(one.path, one.path / "answers");
  ASSERT_EQ(plain.status, 0);
  EXPECT_EQ(members(plain.console), std::vector<int>(600, 1)) << "without --spacing";

  const auto spaced = runqueens(one.path, one.path / "answers", {"--spacing=1"});
  ASSERT_EQ(spaced.status, 0) << spaced.errors;
  const std::vector<int> nn = members(spaced.console);
  ASSERT_EQ(nn.size(), 600u);
  for (int k = 0; k < 600; ++k) {
    const int ix = k % 30, iy = k / 30;
    const int edges = (ix == 0 || ix == 29) + (iy == 0 || iy == 19);
    ASSERT_EQ(nn[static_cast<std::size_t>(k)], edges == 0 ? 9 : edges == 1 ? 6 : 4)
        << "grid point " << k + 1;
  }

  const auto halfrun = runqueens(half.path, half.path / "answers");
  ASSERT_EQ(halfrun.status, 0);
  EXPECT_EQ(spaced.console, halfrun.console);
  EXPECT_EQ(readfile(one.path / "out"), readfile(half.path / "out"));

  // The hint for a grid without neighbours names the spacing in use.
  const std::string hint = "no grid point has a neighbour: the grid spacing may not be ";
  EXPECT_NE(plain.errors.find(hint + "0.5\n"), std::string::npos) << plain.errors;
  const auto wrongspacing = runqueens(one.path, one.path / "answers", {"--spacing", "0.25"});
  EXPECT_NE(wrongspacing.errors.find(hint + "0.25\n"), std::string::npos) << wrongspacing.errors;
}

// A neighbourhood that outgrows the list names the cause with the spacing in
// use: too large to shift, or, under the wrap, shifts east and west that
// reach one longitude (two longitudes 180 apart, one grid point repeated).
TEST(GridOptions, TooManyNeighboursNamesTheSpacing) {
  const struct {
    std::string coords;
    std::vector<std::string> args;
    std::string cause;
  } cases[] = {
      {"1e8 0\n1e8 0\n1e8 0\n1e8 0\n1e8 1\n", {"--spacing", "1"},
       "? Its coordinates are too large for a shift of 1 to change them.\n"},
      {"0 -180\n180 -180\n0 0\n180 0\n0 180\n180 180\n180 0\n", {"--spacing", "180", "--wrap"},
       "? With the longitude wrap, shifts of 180 east and west reach one longitude.\n"},
      {"0 0\n0.5 0\n0.5 0\n0.5 0\n0.5 0\n0.5 0\n0.5 0\n0.5 0\n0.5 0\n0.5 0\n", {"--wrap"},
       "? More than one grid point stands at one of its neighbouring positions.\n"},
      {"0 0\n0.5 0\n0.5001 0\n0.4999 0\n0.5002 0\n0.5 1e-4\n0.5 -1e-4\n0.5003 0\n0.4998 0\n"
       "0.5 2e-4\n",
       {"--spacing", "0.5"},
       "? More than one grid point stands within 0.0005 of one of its neighbouring positions.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    tempdir run("gridopts-toomany");
    std::ofstream(run.path / "grid.coord") << c.coords;
    std::ofstream monthly(run.path / "grid.monthly");
    for (int n = 1; n <= 10; ++n) monthly << "    " << n << "\n 2000" << std::string(72, ' ') << '\n';
    monthly.close();
    writeanswers(run.path, "0");
    const auto result = runqueens(run.path, run.path / "answers", c.args);
    EXPECT_EQ(result.status, 255);
    EXPECT_NE((result.console + result.errors).find(c.cause), std::string::npos)
        << result.console << result.errors;
  }
}

// 90,000 grid points on the nine positions of a 3 x 3 grid: the search
// stops counting once the list is full, so the run ends at once with the
// report of grid point 1, its whole count in it, however many threads
// search (a limit on processor time and a wait of 60 s turn a search of
// every grid point for every centre into a failure).
TEST(GridOptions, DenseGridEndsAtOnce) {
  tempdir run("gridopts-dense");
  {
    std::ofstream coord(run.path / "grid.coord");
    std::ofstream monthly(run.path / "grid.monthly");
    for (int n = 0; n < 90000; ++n) {
      coord << 10.25 + 0.5 * (n % 3) << ' ' << 45.25 + 0.5 * (n % 9 / 3) << '\n';
      monthly << n + 1 << "\n 2000" << std::string(72, ' ') << '\n';
    }
  }
  writeanswers(run.path, "1");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"--spacing", "0.5"}, {"--spacing", "0.5", "--wrap"}}) {
    SCOPED_TRACE(args.empty() ? "exact" : args.back());
    const auto result = testsupport::runprogram(queenstest::queens, args, run.path,
                                                run.path / "answers", [] {
                                                  const rlimit cpu{10, 10};
                                                  ::setrlimit(RLIMIT_CPU, &cpu);
                                                  ::alarm(60);
                                                });
    EXPECT_EQ(result.status, 255) << result.errors;
    EXPECT_NE(result.console.find("? Grid point 1 at (10.25, 45.25) has 30001 grid points in its "
                                  "queen's case neighbourhood; at most 9 fit the neighbour list."),
              std::string::npos)
        << result.console.substr(result.console.size() - std::min<std::size_t>(400, result.console.size()));
  }
}

struct examplerun {
  testsupport::programrun result;
  std::string smoothed;
};

// The bundled example, its coordinate file as `coords` gives it when not
// empty.
examplerun runexample(const std::string &name, const std::vector<std::string> &args,
                      const std::string &coords = {}) {
  tempdir run("gridopts-example-" + name);
  queenstest::copyexample(run.path, {"grid.coord", "grid.monthly", "answers.txt"});
  if (!coords.empty()) std::ofstream(run.path / "grid.coord") << coords;
  examplerun r{runqueens(run.path, run.path / "answers.txt", args), ""};
  r.smoothed = readfile(run.path / "grid.smoothed");
  return r;
}

// The example marks months 1 to 3 of grid point 1 with -10.00. Under
// --missing -10 they stay -10.00 in its smoothed series, and its neighbours
// 2, 12 and 13 are averaged without them in those months; the correlations
// left those months out already, so the weight report is unchanged.
TEST(GridOptions, ExampleWithAMissingValueCode) {
  const examplerun plain = runexample("plain", {});
  const examplerun missing = runexample("missing", {"--missing", "-10"});
  ASSERT_EQ(missing.result.status, 0) << missing.result.errors;
  EXPECT_EQ(missing.smoothed, readfile(expecteddir / "example_missing_10.smoothed"));
  EXPECT_EQ(missing.result.console, plain.result.console);

  // Line by line against the plain run's file: only January to March 1981 of grid
  // points 1, 2, 12 and 13 (lines 2, 6, 46 and 50) differ.
  std::istringstream a(plain.smoothed), b(missing.smoothed);
  std::string la, lb;
  std::vector<int> changed;
  for (int n = 1; std::getline(a, la) && std::getline(b, lb); ++n) {
    if (la == lb) continue;
    changed.push_back(n);
    EXPECT_EQ(la.substr(26), lb.substr(26)) << "line " << n << " after March";
  }
  EXPECT_EQ(changed, (std::vector<int>{2, 6, 46, 50}));
  EXPECT_EQ(missing.smoothed.substr(missing.smoothed.find('\n') + 1, 26),
            " 1981 -10.00 -10.00 -10.00");
}

// Options that change nothing on the example (the spacing 0.5, a missing
// value that no value equals, the wrap of a grid far from the date line)
// give the bytes of the run without them.
TEST(GridOptions, NeutralOptionsGiveThePlainRunsBytes) {
  const examplerun plain = runexample("neutral", {});
  for (const std::vector<std::string> &args : {std::vector<std::string>{"--spacing", "0.5"},
                                               {"--spacing=5e-1"},
                                               {"--missing", "-999"},
                                               {"--wrap"},
                                               {"--spacing", "0.5", "--wrap", "--missing", "-9999"},
                                               {"--min-members", "9"},
                                               {"--missing", "-999", "--min-members", "4"}}) {
    SCOPED_TRACE(args.front());
    const examplerun r = runexample("neutral-option", args);
    EXPECT_EQ(r.result.status, 0);
    EXPECT_EQ(r.result.console, plain.result.console);
    EXPECT_EQ(r.smoothed, plain.smoothed);
  }
}

// The year records of a smoothed file of the example (91 grid points of a
// header line and three years each): values[k][i] is month i + 1 of grid
// point k + 1, as written.
std::vector<std::vector<std::string>> yearvalues(const std::string &smoothed) {
  std::vector<std::vector<std::string>> values(91);
  std::istringstream lines(smoothed);
  std::string line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n % 4 == 0) continue;
    for (int k = 0; k < 12; ++k) {
      values[static_cast<std::size_t>(n / 4)].push_back(
          line.substr(5 + 7 * static_cast<std::size_t>(k), 7));
    }
  }
  return values;
}

// The example under --anomalies, by correlation and by its square: the
// smoothed series against golden files that an independent model of the
// rules checks (smoothing/tests/model/anomalies.py, test anomalies_model).
// Only the weights change: the header lines are the plain run's, and the
// weights file holds the weights the report shows. Option 0 ignores the
// option, with a note.
TEST(GridOptions, ExampleUnderAnomalies) {
  for (const std::string option : {"1", "2"}) {
    SCOPED_TRACE(option);
    tempdir run("gridopts-anomalies");
    queenstest::copyexample(run.path);
    const std::vector<std::string> batch = {
        "--coords",    "grid.coord", "--data",   "grid.monthly", "--first-year", "1981",
        "--last-year", "1983",       "--format", "(i5,12f7.2)",  "--weighting",  option};
    auto with = [&](std::vector<std::string> more) {
      more.insert(more.begin(), batch.begin(), batch.end());
      return more;
    };
    const auto anomalies =
        runqueens(run.path, {}, with({"--anomalies", "--output", "a", "--weights-file", "w.csv"}));
    ASSERT_EQ(anomalies.status, 0) << anomalies.errors;
    const std::string smoothed = readfile(run.path / "a");
    EXPECT_EQ(smoothed, readfile(expecteddir / ("example_anomalies_" + option + ".smoothed")));

    const auto plain = runqueens(run.path, {}, with({"--output", "p"}));
    ASSERT_EQ(plain.status, 0);
    std::istringstream a(smoothed), p(readfile(run.path / "p"));
    std::string la, lp;
    int differ = 0;
    for (int n = 0; std::getline(a, la) && std::getline(p, lp); ++n) {
      if (n % 4 == 0) {
        EXPECT_EQ(la, lp) << "header line of grid point " << n / 4 + 1;
      } else {
        differ += la != lp;
      }
    }
    EXPECT_GT(differ, 200);

    // Grid point 1's raw weights in the report and in the weights file.
    const std::string report = anomalies.console.substr(anomalies.console.find("\n     1    4"));
    std::istringstream raw(report.substr(1, report.find('\n', 1) - 1));
    std::istringstream csv(readfile(run.path / "w.csv"));
    std::string row;
    std::getline(csv, row);
    int ig = 0, nn = 0;
    raw >> ig >> nn;
    ASSERT_EQ(nn, 4);
    for (int k = 0; k < nn; ++k) {
      double shown = 0.0;
      raw >> shown;
      ASSERT_TRUE(std::getline(csv, row));
      const std::string value = row.substr(row.find(',', row.find(',') + 1) + 1);
      EXPECT_NEAR(std::stod(value.substr(0, value.find(','))), shown, 5e-4) << row;
    }
  }

  const examplerun equal = runexample("anomalies-option0", {"--weighting", "0"});
  const examplerun ignored = runexample("anomalies-option0", {"--weighting", "0", "--anomalies"});
  EXPECT_EQ(ignored.smoothed, equal.smoothed);
  EXPECT_EQ(ignored.result.console, equal.result.console);
  EXPECT_NE(
      ignored.result.errors.find("queens: --anomalies has no effect under weighting option 0"),
      std::string::npos)
      << ignored.result.errors;

  // Piped answers give the batch run's file.
  const examplerun dialogue = runexample("anomalies-dialogue", {"--anomalies"});
  EXPECT_EQ(dialogue.result.status, 0);
  EXPECT_EQ(dialogue.smoothed, readfile(expecteddir / "example_anomalies_1.smoothed"));
}

// A floor on the members of the example, whose grid has holes (grid points
// of 4 to 9 members), under --missing -10, which leaves grid point 1's
// months 1 to 3 out: a month with fewer members than N that have a value
// is -10.00; every other month is as without the floor.
TEST(GridOptions, MinMembersOnTheExample) {
  const examplerun floor1 = runexample("members-1", {"--missing", "-10", "--min-members", "1"});
  ASSERT_EQ(floor1.result.status, 0);
  EXPECT_EQ(floor1.smoothed, readfile(expecteddir / "example_missing_10.smoothed"));
  const std::vector<int> nn = members(floor1.result.console);
  ASSERT_EQ(nn.size(), 91u);
  const auto kept = yearvalues(floor1.smoothed);
  for (int floor : {2, 5, 9}) {
    SCOPED_TRACE(floor);
    const examplerun r =
        runexample("members", {"--missing", "-10", "--min-members", std::to_string(floor)});
    ASSERT_EQ(r.result.status, 0) << r.result.errors;
    EXPECT_EQ(r.result.console, floor1.result.console);
    const auto got = yearvalues(r.smoothed);
    int missing = 0;
    for (int k = 0; k < 91; ++k) {
      // Grid point 1 is a member of 1, 2, 12 and 13, missing in months 1 to 3.
      const bool withone = k == 0 || k == 1 || k == 11 || k == 12;
      for (int i = 0; i < 36; ++i) {
        const int present = nn[static_cast<std::size_t>(k)] - (withone && i < 3);
        const std::string want =
            present < floor ? " -10.00"
                            : kept[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
        missing += present < floor;
        ASSERT_EQ(got[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)], want)
            << "grid point " << k + 1 << ", month " << i + 1;
      }
    }
    // Every month has at least 3 members with a value: a floor of 2 keeps
    // them all.
    if (floor == 2) {
      EXPECT_EQ(missing, 0);
    } else {
      EXPECT_GT(missing, 0);
    }
  }
}

// Without a missing-value code no month can be written as missing: a floor
// above 1 changes nothing, and a note says so; the default floor says nothing.
TEST(GridOptions, MinMembersWithoutACodeIsNoted) {
  const examplerun plain = runexample("members-plain", {});
  const std::string note = "queens: --min-members 5 has no effect without --missing";
  const examplerun floor = runexample("members-nocode", {"--min-members", "5"});
  ASSERT_EQ(floor.result.status, 0);
  EXPECT_EQ(floor.smoothed, plain.smoothed);
  EXPECT_EQ(floor.result.console, plain.result.console);
  EXPECT_NE(floor.result.errors.find(note), std::string::npos) << floor.result.errors;
  for (const std::vector<std::string> &args : {std::vector<std::string>{"--min-members", "1"},
                                               {"--missing", "-10", "--min-members", "5"}}) {
    const examplerun r = runexample("members-quiet", args);
    EXPECT_EQ(r.result.errors.find("--min-members"), std::string::npos) << r.result.errors;
  }
}

// The example with grid point 2 written a little off the grid: under
// --spacing 0.5 within 0.0005 of its place it is found as on the grid, and
// the run gives the bytes of the example; farther off, or without the
// option, it is not.
TEST(GridOptions, OffTheGridWithinTheTolerance) {
  const examplerun plain = runexample("ongrid", {});
  const std::string coords = readfile(exampledir / "grid.coord");
  ASSERT_EQ(coords.substr(17, 16), "   10.75   45.25");
  auto moved = [&](const std::string &x) { return coords.substr(0, 17) + x + coords.substr(25); };
  const examplerun near = runexample("near", {"--spacing", "0.5"}, moved(" 10.7503"));
  EXPECT_EQ(near.result.status, 0);
  EXPECT_EQ(near.result.console, plain.result.console);
  EXPECT_EQ(near.smoothed, plain.smoothed);
  for (const auto &[x, args] : {std::pair<std::string, std::vector<std::string>>{" 10.7503", {}},
                                {" 10.7506", {"--spacing", "0.5"}}}) {
    SCOPED_TRACE(x);
    const examplerun off = runexample("off", args, moved(x));
    EXPECT_EQ(off.result.status, 0);
    EXPECT_EQ(members(off.result.console)[1], 1) << "grid point 2";
    EXPECT_NE(off.smoothed, plain.smoothed);
  }
}

TEST(GridOptions, BadValuesAreRefused) {
  tempdir run("gridopts-bad");
  const struct {
    std::vector<std::string> args;
    std::string option;
  } cases[] = {
      {{"--spacing", "0"}, "--spacing"},
      {{"--spacing", "-0.5"}, "--spacing"},
      {{"--spacing", "-0"}, "--spacing"},
      {{"--spacing", "inf"}, "--spacing"},
      {{"--spacing", "nan"}, "--spacing"},
      {{"--spacing", "1e39"}, "--spacing"},
      {{"--spacing", "abc"}, "--spacing"},
      {{"--spacing", ","}, "--spacing"},
      {{"--spacing", "1/12"}, "--spacing"},
      {{"--spacing", "0.1 0.2"}, "--spacing"},
      {{"--spacing", "0.1,"}, "--spacing"},
      {{"--spacing="}, "--spacing"},
      {{"--spacing"}, "--spacing"},
      {{"--missing", "nan"}, "--missing"},
      {{"--missing", "-inf"}, "--missing"},
      {{"--missing", "-999x"}, "--missing"},
      {{"--missing", "-999/"}, "--missing"},
      {{"--missing", "-999,0"}, "--missing"},
      {{"--missing"}, "--missing"},
      {{"--min-members", "0"}, "--min-members"},
      {{"--min-members", "10"}, "--min-members"},
      {{"--min-members", "-1"}, "--min-members"},
      {{"--min-members", "2.5"}, "--min-members"},
      {{"--min-members", "x"}, "--min-members"},
      {{"--min-members="}, "--min-members"},
      {{"--min-members"}, "--min-members"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto bad = runqueens(run.path, {}, c.args);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.console, "");
    EXPECT_EQ(std::count(bad.errors.begin(), bad.errors.end(), '\n'), 1) << bad.errors;
    EXPECT_NE(bad.errors.find(c.option), std::string::npos) << bad.errors;
  }
}

} // namespace
