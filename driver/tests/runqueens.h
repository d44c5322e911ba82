// Running the built queens as a user does: answers on standard input.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace queenstest {

struct runresult {
  int status = -1;      // exit status, or 128 + signal
  std::string console;  // what it wrote to standard output
  std::string errors;   // what it wrote to standard error
};

// Runs queens with `args` in the folder `cwd`, its standard input read from
// the file `input` (or empty when input is empty).
runresult runqueens(const std::filesystem::path &cwd, const std::filesystem::path &input,
                    const std::vector<std::string> &args = {});

std::string slurp(const std::filesystem::path &file);

// A fresh folder under the build tree, removed when the object goes.
struct scratchdir {
  std::filesystem::path path;
  explicit scratchdir(const std::string &name);
  ~scratchdir();
};

} // namespace queenstest
