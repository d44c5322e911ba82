// libFuzzer target: whole runs of the program in this process. The input is
// three texts, each ended by a line "%%": the answers typed at the console,
// the coordinate file and the monthly data file; the run takes the answers
// on its standard input and the files as grid.coord and grid.monthly in a
// folder of its own. Every end of the run (the stop, the error report, an
// interrupt) comes back here through ioexit, which this target defines.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "driver/gridstore.h"
#include "driver/queensmain.h"
#include "driver/settings.h"
#include "recordio/statements.h"
#include "tests/support/files.h"

namespace {

// Thrown where the run would end the process.
struct runend {
  int status;
};

// The next text of the input, up to a line "%%" (or the end).
std::string_view nexttext(std::string_view &input) {
  constexpr std::string_view mark = "\n%%\n";
  std::size_t at = input.find(mark);
  std::string_view text = input.substr(0, at);
  input.remove_prefix(at == std::string_view::npos ? input.size() : at + mark.size());
  return text;
}

} // namespace

namespace recordio {

void ioexit(int status) { throw runend{status}; }

} // namespace recordio

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Each run works in a folder of its own, and what it shows goes nowhere.
  // The fuzzer's own folder is the current one again after the run: it reads
  // its corpus by relative names.
  static const testsupport::tempdir folder("queens-wholerun-fuzz");
  static const int home = ::open(".", O_RDONLY | O_DIRECTORY);
  static const bool quiet = [] {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    return true;
  }();
  (void)quiet;
  std::string_view input(reinterpret_cast<const char *>(data), size);
  const std::string_view answers = nexttext(input);
  const std::string_view coords = nexttext(input);
  const std::string_view monthly = nexttext(input);
  // Names are kept to this folder: a name with a slash could reach any
  // file of the machine (a device that never ends, a file to overwrite).
  if (answers.find('/') != std::string_view::npos) return -1;

  // What the run before left (files of any name it was told to write) goes.
  for (const auto &entry : std::filesystem::directory_iterator(folder.path)) {
    std::filesystem::remove_all(entry.path());
  }
  if (::chdir(folder.path.c_str()) != 0) std::abort();
  testsupport::writefile("answers", answers);
  testsupport::writefile("grid.coord", coords);
  testsupport::writefile("grid.monthly", monthly);
  int in = ::open("answers", O_RDONLY);
  ::dup2(in, STDIN_FILENO);
  ::close(in);

  auto g = std::make_unique<driver::gridstore>();
  try {
    recordio::iostart(0, nullptr);
    // An output named *.nc stays a text file here: the runs end by an
    // exception, which a netCDF output's temporary file would outlive.
    driver::settings s;
    s.nc.output = driver::netcdfsettings::text;
    driver::queensmain(*g, s);
  } catch (const runend &) {
  }
  if (::fchdir(home) != 0) std::abort();
  return 0;
}
