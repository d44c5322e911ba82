// Whole runs of queens on small grids: answers piped in, the console
// transcript, the output file and the exit status compared byte for byte.
//
// Each folder under cases/ holds the input files, the answers (none for a
// run that reads nothing), the command-line arguments one per line in
// `arguments` when it has any, and expected.console, expected.status and
// expected.<file> for every file the run must leave; expected.stderr when
// the run writes diagnostics, else standard error must stay empty. The
// expected texts were worked out with an independent single-precision model
// of the program, the reports by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/tests/runqueens.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using queenstest::batchargs;
using queenstest::casedir;
using queenstest::runqueens;
using testsupport::entries;
using testsupport::readfile;
using testsupport::tempdir;

namespace {

// The lines of a file, one argument each.
std::vector<std::string> lines(const fs::path &file) {
  std::vector<std::string> out;
  std::string text = readfile(file);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> casenames() {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(casedir)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class EndToEnd : public testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, TranscriptFilesAndStatusAsExpected) {
  const fs::path src = casedir / GetParam();
  tempdir run("queens-e2e-" + GetParam());
  std::vector<std::string> expected_files;
  for (const auto &entry : fs::directory_iterator(src)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("expected.", 0) == 0) {
      const std::string made = name.substr(9);
      if (made != "console" && made != "status" && made != "stderr") expected_files.push_back(made);
    } else {
      fs::copy_file(entry.path(), run.path / name);
    }
  }

  const fs::path answers = fs::exists(src / "answers") ? run.path / "answers" : fs::path();
  const std::vector<std::string> args =
      fs::exists(src / "arguments") ? lines(src / "arguments") : std::vector<std::string>{};
  const auto result = runqueens(run.path, answers, args);

  EXPECT_EQ(result.status, std::stoi(readfile(src / "expected.status")));
  EXPECT_EQ(result.console, readfile(src / "expected.console"));
  const fs::path errors = src / "expected.stderr";
  EXPECT_EQ(result.errors, fs::exists(errors) ? readfile(errors) : "");
  for (const auto &made : expected_files) {
    ASSERT_TRUE(fs::exists(run.path / made)) << made;
    EXPECT_EQ(readfile(run.path / made), readfile(src / ("expected." + made))) << made;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(casenames()),
                         [](const testing::TestParamInfo<std::string> &param) {
                           return param.param;
                         });

// A run that fails before the output file is asked for leaves no such file.
TEST(EndToEnd, FailedRunLeavesNoOutputFile) {
  for (const char *name : {"bad_format_text", "monthly_block_short", "input_ends_at_year"}) {
    tempdir run(std::string("queens-nofile-") + name);
    queenstest::copycase(name, run.path);
    runqueens(run.path, run.path / "answers");
    EXPECT_FALSE(fs::exists(run.path / "out")) << name;
  }
}

// Every value is checked before anything else happens: one line on standard
// error naming the option, nothing written, exit status 2.
TEST(CommandLine, BadValuesAreRefusedBeforeTheRun) {
  tempdir run("queens-badvalues");
  for (const char *name : {"grid.coord", "grid.monthly"}) {
    fs::copy_file(casedir / "grid3x3_option0" / name, run.path / name);
  }
  fs::create_directory(run.path / "folder");
  const auto before = entries(run.path);
  struct row {
    std::vector<std::string> args;
    std::string says; // the option named, and the reason
  };
  const row rows[] = {
      {{"--coords", "nosuch"}, "--coords: cannot open 'nosuch': No such file or directory"},
      {{"--coords=folder"}, "--coords: cannot open 'folder': Is a directory"},
      {{"--data", "nosuch", "--coords", "grid.coord"}, "--data: cannot open 'nosuch'"},
      {{"--coords", std::string(4097, 'c')}, "--coords: the name is longer than 4096 characters"},
      {{"--first-year", "19x0"}, "--first-year: '19x0' is not a 32-bit integer"},
      {{"--first-year", "2147483648"}, "--first-year: '2147483648' is not a 32-bit integer"},
      {{"--last-year=-2147483649"}, "--last-year: '-2147483649' is not a 32-bit integer"},
      {{"--weighting", "3"}, "--weighting: '3' is not 0, 1 or 2"},
      {{"--weighting=-1"}, "--weighting: '-1' is not 0, 1 or 2"},
      {{"--format", "(i5,12f7)"}, "--format: '(i5,12f7)' does not parse: Error in format string"},
      {{"--format", "(i5,12f7.2,1x,1x,1x,1x,1x,1x,1x,1x)"}, "is longer than 30 characters"},
      {{"--format", "(999999999x,i5,12f7.2)"},
       "--format: '(999999999x,i5,12f7.2)' writes year records longer than 1048576 characters"},
      {{"--format", "(i5,12(f7.2,:,999999999x))"}, "writes year records longer than 1048576"},
      {{"--format=(t1048489,i5,12f7.2)"}, "writes year records longer than 1048576"},
      {{"--output", std::string(4097, 'o')}, "--output: the name is longer than 4096 characters"},
      {{"--weights-file", "nodir/w.csv"}, "--weights-file: cannot create 'nodir/w.csv'"},
      {{"--output="}, "--output: the name is empty"},
      {{"--frobnicate"}, "--frobnicate"},
      {{"--coords"}, "--coords"},
      {batchargs("1950", "1949"), "--last-year: 1949 is before the first year 1950"},
      {{"--window", "--coords", "grid.coord"}, "--window does not go with --coords"},
      {{"--quiet", "--window"}, "--window does not go with --quiet"},
      {{"--first-year", "19\x1b]0;x\x07"},
       "--first-year: '19\\x1b]0;x\\x07' is not a 32-bit integer"},
  };
  for (const row &r : rows) {
    auto bad = runqueens(run.path, {}, r.args);
    EXPECT_EQ(bad.status, 2) << r.args[0];
    EXPECT_EQ(bad.console, "") << r.args[0];
    EXPECT_EQ(bad.errors.rfind("queens: ", 0), 0u) << bad.errors;
    EXPECT_NE(bad.errors.find(r.says), std::string::npos) << bad.errors;
    EXPECT_EQ(std::count(bad.errors.begin(), bad.errors.end(), '\n'), 1) << bad.errors;
    EXPECT_EQ(entries(run.path), before) << r.args[0];
  }
}

// A window console that cannot come up (no display here, or a build without
// it) is said on standard error before anything is asked.
TEST(CommandLine, WindowWithoutADisplay) {
  tempdir run("queens-nowindow");
  auto r = testsupport::runprogram(queenstest::queens, {"--window"}, run.path, {}, [] {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.console, "");
  EXPECT_NE(r.errors.find("queens: --window: "), std::string::npos) << r.errors;
}

// The bundled example run in batch writes the very file of the dialogue run.
TEST(CommandLine, BatchRunOfTheExampleWritesTheDialogueFile) {
  tempdir run("queens-batch-example");
  queenstest::copyexample(run.path, {"grid.coord", "grid.monthly", "answers.txt"});
  auto dialogue = runqueens(run.path, run.path / "answers.txt");
  ASSERT_EQ(dialogue.status, 0);
  const std::string expected = readfile(run.path / "grid.smoothed");
  fs::remove(run.path / "grid.smoothed");

  auto batch = runqueens(run.path, {},
                         {"--coords", "grid.coord", "--data", "grid.monthly", "--first-year=1981",
                          "--last-year=1983", "--format=(i5,12f7.2)", "--output", "grid.smoothed",
                          "--weighting", "1"});
  EXPECT_EQ(batch.status, 0);
  EXPECT_EQ(readfile(run.path / "grid.smoothed"), expected);
  EXPECT_EQ(batch.console.rfind(" Number of grid points to process:    91\n", 0), 0u);
  EXPECT_EQ(batch.console.find("==>"), std::string::npos);
  EXPECT_EQ(batch.console.find("stop Lorvantessim"), std::string::npos);
  // The weight report stands in both as the dialogue writes it.
  const std::string report = batch.console.substr(batch.console.find("\n Weighting option"));
  EXPECT_NE(dialogue.console.find(report), std::string::npos);
}

// The fields of a line, split at runs of blanks or at commas.
std::vector<std::string> fields(const std::string &line, char sep) {
  std::vector<std::string> out;
  std::string field;
  for (char c : line + sep) {
    if (c != sep) {
      field += c;
    } else if (!field.empty() || sep == ',') {
      out.push_back(field);
      field.clear();
    }
  }
  return out;
}

// A weight as the report writes it under f8.3, without its blanks.
std::string reported(const std::string &csv) {
  float v = 0.0f;
  auto res = std::from_chars(csv.data(), csv.data() + csv.size(), v);
  EXPECT_EQ(res.ptr, csv.data() + csv.size()) << csv;
  // The weights file holds the shortest text that gives the float back.
  char shortest[32];
  EXPECT_EQ(std::string(shortest, std::to_chars(shortest, shortest + sizeof shortest, v).ptr), csv);
  if (std::isnan(v)) return std::signbit(v) ? "-NaN" : "NaN";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
  return text;
}

// A series constant over the correlated months has no correlation: every
// neighbourhood it belongs to gets NaN weights and a NaN series, and the
// summary at the end names them.
TEST(Diagnostics, NaNWeightsAndValuesAreSummed) {
  tempdir run("queens-nan");
  fs::copy_file(casedir / "grid3x3_option1" / "grid.coord", run.path / "grid.coord");
  // Grid point 5, the centre of the 3 x 3 grid, in every neighbourhood.
  std::vector<std::string> monthly = lines(casedir / "grid3x3_option1" / "grid.monthly");
  ASSERT_EQ(monthly[12].substr(0, 5), "    5");
  for (std::size_t k : {13u, 14u}) monthly[k].replace(5, 84, 84, ' '); // all fields blank: 0.0
  std::string text;
  for (const std::string &line : monthly) text += line + "\n";
  testsupport::writefile(run.path / "grid.monthly", text);
  auto r = runqueens(run.path, {}, batchargs("1950", "1951"));
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.errors.find("queens: 9 grid points have NaN normalised weights: 1, 2, 3, 4, 5, ...\n"),
            std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find("queens: 9 grid points have NaN smoothed values: 1, 2, 3, 4, 5, ...\n"),
            std::string::npos)
      << r.errors;
}

// The bytes of a data file that a diagnostic quotes reach the terminal with
// their control characters escaped: a field that sets the terminal's title
// is shown, not obeyed.
TEST(Diagnostics, ControlCharactersOfTheDataAreEscaped) {
  const struct row {
    std::string field; // the 7 columns of January 1950, grid point 1
    const char *shown;
  } rows[] = {
      {"\x1b]0;x\x07 ", "queens: grid.monthly, line 2, columns 6-12 '\\x1b]0;x\\x07 ': grid point 1,"},
      {std::string("  4\0" "9x ", 7),
       "queens: grid.monthly, line 2, columns 6-12 '  4\\x009x ': grid point 1,"},
  };
  for (const row &c : rows) {
    tempdir run("queens-escaped");
    fs::copy_file(casedir / "grid3x3_option1" / "grid.coord", run.path / "grid.coord");
    std::vector<std::string> monthly = lines(casedir / "grid3x3_option1" / "grid.monthly");
    monthly[1].replace(5, 7, c.field);
    std::string text;
    for (const std::string &line : monthly) text += line + "\n";
    testsupport::writefile(run.path / "grid.monthly", text);
    auto r = runqueens(run.path, {}, batchargs("1950", "1951"));
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.errors.find(c.shown), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find('\x1b'), std::string::npos) << r.errors;
  }
}

// The weights file holds, row by row, the weights of the console report.
TEST(WeightsFile, ReadsBackAsTheWeightReport) {
  for (const char *name : {"grid3x3_option1", "grid3x3_option2", "hole", "nmon0"}) {
    tempdir run(std::string("queens-weights-") + name);
    for (const char *file : {"grid.coord", "grid.monthly", "answers"}) {
      fs::copy_file(casedir / name / file, run.path / file);
    }
    auto r = runqueens(run.path, run.path / "answers", {"--weights-file=w.csv"});
    ASSERT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.console, readfile(casedir / name / "expected.console")) << name;

    std::vector<std::vector<std::string>> rows;
    for (const std::string &line : lines(run.path / "w.csv")) rows.push_back(fields(line, ','));
    ASSERT_FALSE(rows.empty()) << name;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"point", "member", "raw", "normalized"}));
    std::size_t next = 1;
    // The report's two lines of a grid point: grid index, members, weights.
    std::vector<std::string> weightlines;
    for (const std::string &line : fields(r.console, '\n')) {
      std::vector<std::string> f = fields(line, ' ');
      if (f.size() >= 3 && std::all_of(f[0].begin(), f[0].end(), ::isdigit)) {
        weightlines.push_back(line);
      }
    }
    ASSERT_FALSE(weightlines.empty()) << name;
    ASSERT_EQ(weightlines.size() % 2, 0u) << name;
    for (std::size_t k = 0; k < weightlines.size(); k += 2) {
      const std::vector<std::string> raw = fields(weightlines[k], ' ');
      const std::vector<std::string> norm = fields(weightlines[k + 1], ' ');
      const auto nn = static_cast<std::size_t>(std::stoi(raw[1]));
      int last = 0;
      for (std::size_t m = 0; m < nn; ++m, ++next) {
        ASSERT_LT(next, rows.size()) << name;
        const std::vector<std::string> &row = rows[next];
        ASSERT_EQ(row.size(), 4u) << name;
        EXPECT_EQ(row[0], raw[0]) << name;
        EXPECT_GT(std::stoi(row[1]), last) << name << " row " << next;
        last = std::stoi(row[1]);
        EXPECT_EQ(reported(row[2]), raw[2 + m]) << name << " row " << next;
        EXPECT_EQ(reported(row[3]), norm[2 + m]) << name << " row " << next;
      }
    }
    EXPECT_EQ(next, rows.size()) << name;
  }
}

TEST(CommandLine, HelpVersionAndBadArguments) {
  tempdir run("queens-cmdline");
  auto help = runqueens(run.path, {}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.console.find("Usage: queens"), std::string::npos);
  EXPECT_NE(help.console.find("queens < answers.txt"), std::string::npos);
  for (const char *option : {"--coords", "--data", "--first-year", "--last-year", "--format",
                             "--output", "--weighting", "--quiet", "--weights-file", "--version"}) {
    EXPECT_NE(help.console.find(option), std::string::npos) << option;
  }

  auto version = runqueens(run.path, {}, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.console.rfind("queens ", 0), 0u);

  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--frobnicate"}, {"grid.coord"}, {"--help", "--version"}}) {
    auto bad = runqueens(run.path, {}, args);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.console, "");
    EXPECT_EQ(std::count(bad.errors.begin(), bad.errors.end(), '\n'), 1) << bad.errors;
  }
}

} // namespace
