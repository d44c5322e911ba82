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
#include <filesystem>
#include <string>
#include <vector>

#include "driver/tests/runqueens.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using queenstest::casedir;
using queenstest::runqueens;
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
    for (const auto &entry : fs::directory_iterator(casedir / name)) {
      fs::copy_file(entry.path(), run.path / entry.path().filename());
    }
    runqueens(run.path, run.path / "answers");
    EXPECT_FALSE(fs::exists(run.path / "out")) << name;
  }
}

TEST(CommandLine, HelpVersionAndBadArguments) {
  tempdir run("queens-cmdline");
  auto help = runqueens(run.path, {}, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.console.find("Usage: queens"), std::string::npos);
  EXPECT_NE(help.console.find("queens < answers.txt"), std::string::npos);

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
