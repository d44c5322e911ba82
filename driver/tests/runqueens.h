// Running the built queens as a user does: answers on standard input.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/program.h"

namespace queenstest {

// The built program and the folders of the golden cases.
inline const std::filesystem::path queens =
    std::filesystem::path(QUEENS_BINARY_DIR) / "driver" / "queens";
inline const std::filesystem::path casedir =
    std::filesystem::path(QUEENS_SOURCE_DIR) / "driver" / "tests" / "cases";

// Copies the bundled example's files `names` into the folder `to`.
inline void copyexample(const std::filesystem::path &to,
                        std::initializer_list<const char *> names = {"grid.coord",
                                                                     "grid.monthly"}) {
  const std::filesystem::path examples = std::filesystem::path(QUEENS_SOURCE_DIR) / "examples";
  for (const char *name : names) std::filesystem::copy_file(examples / name, to / name);
}

// Copies the files of the golden case `name` into the folder `to`.
inline void copycase(const std::string &name, const std::filesystem::path &to) {
  for (const auto &entry : std::filesystem::directory_iterator(casedir / name)) {
    std::filesystem::copy_file(entry.path(), to / entry.path().filename());
  }
}

// A batch run of a case's grid.coord and grid.monthly from `first` to
// `last` under (i5,12f7.2), written to out.
inline std::vector<std::string> batchargs(const std::string &first, const std::string &last,
                                          const std::string &weighting = "1") {
  return {"--coords",    "grid.coord", "--data",   "grid.monthly", "--first-year", first,
          "--last-year", last,         "--format", "(i5,12f7.2)",  "--output",     "out",
          "--weighting", weighting};
}

// Runs queens with `args` in the folder `cwd`, its standard input read from
// the file `input` (or empty when input is empty).
inline testsupport::programrun runqueens(const std::filesystem::path &cwd,
                                         const std::filesystem::path &input,
                                         const std::vector<std::string> &args = {}) {
  return testsupport::runprogram(queens, args, cwd, input);
}

} // namespace queenstest
