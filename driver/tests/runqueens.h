// Running the built queens as a user does: answers on standard input.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program.h"

namespace queenstest {

// The built program and the folders of the golden cases.
inline const std::filesystem::path queens =
    std::filesystem::path(QUEENS_BINARY_DIR) / "driver" / "queens";
inline const std::filesystem::path casedir =
    std::filesystem::path(QUEENS_SOURCE_DIR) / "driver" / "tests" / "cases";

// Runs queens with `args` in the folder `cwd`, its standard input read from
// the file `input` (or empty when input is empty).
inline testsupport::programrun runqueens(const std::filesystem::path &cwd,
                                         const std::filesystem::path &input,
                                         const std::vector<std::string> &args = {}) {
  return testsupport::runprogram(queens, args, cwd, input);
}

} // namespace queenstest
