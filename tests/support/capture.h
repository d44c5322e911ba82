// Test support: what code of the test program writes to its standard output.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Everything written to file descriptor 1 (where unit 6 and the console
// write) while `body` runs in this process.
std::string capture_stdout(const std::function<void()> &body);

} // namespace testsupport
