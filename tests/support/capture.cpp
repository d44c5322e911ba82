// Test support: standard output captured in a temporary file.
#include "tests/support/capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

// Flushing before the switch sends text already buffered to the real output, and flushing after
// `body` moves its text into the file before descriptor 1 is restored from `saved`, so neither
// lands in the wrong place.
std::string capture_stdout(const std::function<void()> &body) {
  std::fflush(stdout);
  std::FILE *file = std::tmpfile();
  if (file == nullptr) std::abort();
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(file), STDOUT_FILENO);
  body();
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::string text;
  std::rewind(file);
  char block[4096];
  for (std::size_t k; (k = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, k);
  std::fclose(file);
  return text;
}

} // namespace testsupport
