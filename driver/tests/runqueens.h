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

// Runs queens with `args` in the folder `cwd`, its standard input read from
// the file `input` (or empty when input is empty).
inline testsupport::programrun runqueens(const std::filesystem::path &cwd,
                                         const std::filesystem::path &input,
                                         const std::vector<std::string> &args = {}) {
  return testsupport::runprogram(queens, args, cwd, input);
}

} // namespace queenstest
