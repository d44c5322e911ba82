// Test support: runs a built program as a user does, its input from a file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct programrun {
  int status = -1;     // exit status, or killed_status + the signal that ended it
  std::string console; // what it wrote to standard output
  std::string errors;  // what it wrote to standard error
  long maxrss_kib = 0; // its peak resident memory
};

// Runs `program` with `args` in the folder `cwd`, its standard input read
// from the file `input` (/dev/null when input is empty), the interrupt and
// quit signals at their defaults (interruptsatdefault). `inchild` runs in
// the child just before the program starts, to close, redirect or limit what
// the program inherits.
programrun runprogram(const std::filesystem::path &program, const std::vector<std::string> &args,
                      const std::filesystem::path &cwd, const std::filesystem::path &input,
                      const std::function<void()> &inchild = {});

} // namespace testsupport
