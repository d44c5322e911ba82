// The netCDF formats told by their first bytes, and files that are not netCDF.
#include "netcdf/filekind.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/files.h"

namespace {

using netcdf::filekind;

TEST(FileKind, FirstBytes) {
  const std::string hdf5("\x89HDF\r\n\x1a\n", 8);
  struct row {
    const char *what;
    std::string bytes;
    filekind kind;
  };
  const row rows[] = {
      {"classic", std::string("CDF\x01\0\0\0\0", 8), filekind::classic},
      {"64-bit offset", std::string("CDF\x02\0\0\0\0", 8), filekind::offset64},
      {"CDF-5", std::string("CDF\x05\0\0\0\0", 8), filekind::cdf5},
      {"netCDF-4", hdf5 + std::string(100, '\0'), filekind::hdf5},
      {"netCDF-4 after a user block", std::string(512, 'u') + hdf5, filekind::hdf5},
      {"HDF5 signature at 300", std::string(300, 'u') + hdf5 + std::string(300, 'u'),
       filekind::other},
      {"another version byte", std::string("CDF\x03", 4), filekind::other},
      {"three bytes", "CDF", filekind::other},
      {"cut signature", hdf5.substr(0, 7), filekind::other},
      {"empty", "", filekind::other},
      {"text records", "    1   10.25   45.25  monthly mean temperature\n", filekind::other},
  };
  testsupport::tempdir dir;
  for (const row &r : rows) {
    const std::string file = dir.file("f");
    testsupport::writefile(file, r.bytes);
    EXPECT_EQ(netcdf::kindof(file), r.kind) << r.what;
  }
  EXPECT_EQ(netcdf::kindof(dir.file("absent")), filekind::other);
  EXPECT_EQ(netcdf::kindof(dir.path.string()), filekind::other) << "a folder";
}

// A FIFO is not opened: opening it would wait for a writer, and reading it
// would take the bytes its reader needs.
TEST(FileKind, FifoIsNotRead) {
  testsupport::tempdir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(netcdf::kindof(fifo), filekind::other);
}

} // namespace
