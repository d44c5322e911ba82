// libFuzzer target: whole runs of the program in this process. The input is
// up to four texts, each ended by a line "%%": the answers typed at the
// console, the coordinate file, the monthly data file and the command line's
// arguments, one a line; the run takes the answers on its standard input and
// the files as grid.coord and grid.monthly in a folder of its own, and reads
// its arguments as the program does. Every end of the run (the stop, the
// error report, an interrupt) comes back here through ioexit, which this
// target defines.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commandline.h"
#include "driver/gridstore.h"
#include "driver/queensmain.h"
#include "driver/settings.h"
#include "netcdf/filekind.h"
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

// The arguments, one a line, as the program gets them after its name.
std::vector<std::string> argumentsof(std::string_view text) {
  std::vector<std::string> args{"queens"};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    args.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return args;
}

// Options this target leaves out: the window, which starts a program of its
// own, and those of netCDF files, whose library is not what is fuzzed here.
bool leftout(const std::string &arg) {
  for (std::string_view option :
       {"--window", "--variable", "--output-format", "--deflate", "--no-wrap"}) {
    if (arg.starts_with(option)) return true;
  }
  return false;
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
  const std::string_view arguments = nexttext(input);
  // Names are kept to this folder: a name with a slash could reach any
  // file of the machine (a device that never ends, a file to overwrite).
  if (answers.find('/') != std::string_view::npos) return -1;
  if (arguments.find('/') != std::string_view::npos) return -1;
  std::vector<std::string> args = argumentsof(arguments);
  for (const std::string &arg : args) {
    if (leftout(arg)) return -1;
  }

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
  // A file that the arguments could read as netCDF is left out with them.
  const bool netcdf = netcdf::isnetcdffile("grid.coord") || netcdf::isnetcdffile("grid.monthly");

  auto g = std::make_unique<driver::gridstore>();
  try {
    driver::settings s;
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The arguments are checked as the program checks them, with the
    // files in place. --strict and a batch run's unattended end would
    // stay set for the runs after this one: the run goes without them.
    const int argc = static_cast<int>(args.size());
    if ((argc == 1 || !netcdf) && driver::readcommandline(argc, argv.data(), s) < 0) {
      recordio::iostart(0, nullptr);
      // An output named *.nc stays a text file here: the runs end by an
      // exception, which a netCDF output's temporary file would outlive.
      s.nc.output = driver::netcdfsettings::text;
      driver::queensmain(*g, s);
    }
  } catch (const runend &) {
  }
  if (::fchdir(home) != 0) std::abort();
  return 0;
}
