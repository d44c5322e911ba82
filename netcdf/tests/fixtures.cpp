// Making netCDF fixtures with ncgen and reading them back with ncdump.
#include "netcdf/tests/fixtures.h"

#include <stdexcept>

#include "tests/support/child.h"
#include "tests/support/program.h"

namespace nctest {

// A configured path that contains NOTFOUND stands for a program the build did not find.
bool havencgen() { return std::string(QUEENS_NCGEN).find("NOTFOUND") == std::string::npos; }

// Both the .cdl and the .nc file stay in `dir`, so a test that lists the folder sees the two.
// Using a name again in the same folder writes over the earlier pair.
std::string fromcdl(const testsupport::tempdir &dir, const std::string &name,
                    const std::string &text, const std::string &kind) {
  const std::string cdl = dir.file(name + ".cdl");
  const std::string nc = dir.file(name + ".nc");
  testsupport::writefile(cdl, text);
  const testsupport::programrun run =
      testsupport::runprogram(QUEENS_NCGEN, {"-k", kind, "-o", nc, cdl}, dir.path, "");
  if (run.status != 0) throw std::runtime_error("ncgen " + name + ": " + run.errors);
  return nc;
}

std::string fixture(const testsupport::tempdir &dir, const std::string &name,
                    const std::string &kind) {
  const std::string text =
      testsupport::readfile(std::string(QUEENS_SOURCE_DIR) + "/netcdf/tests/cdl/" + name + ".cdl");
  // An empty text is taken as a fixture that is not there, so a misspelt name fails here and not
  // later in ncgen.
  if (text.empty()) throw std::runtime_error("no fixture " + name);
  return fromcdl(dir, name, text, kind);
}

// The arguments are split at single spaces, without quoting: "-v tas" becomes -v and tas, so an
// argument cannot itself contain a space.
std::string ncdump(const std::string &file, const std::string &args) {
  if (std::string(QUEENS_NCDUMP).find("NOTFOUND") != std::string::npos) return {};
  std::vector<std::string> argv;
  std::size_t at = 0;
  while (at < args.size()) {
    const std::size_t end = args.find(' ', at);
    // For the last argument end is npos; the count is then huge and substr stops at the end of the
    // text.
    argv.push_back(args.substr(at, end - at));
    at = end == std::string::npos ? args.size() : end + 1;
  }
  argv.push_back(file);
  return testsupport::runprogram(QUEENS_NCDUMP, argv, ".", "").console;
}

bool ncdumpfaults(const std::string &file) {
  if (std::string(QUEENS_NCDUMP).find("NOTFOUND") != std::string::npos) return false;
  return testsupport::runprogram(QUEENS_NCDUMP, {file}, ".", "").status >=
         testsupport::killed_status;
}

} // namespace nctest
