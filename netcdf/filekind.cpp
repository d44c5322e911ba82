// The first bytes of the netCDF formats: "CDF" and a version byte for the
// classic formats, the HDF5 signature for netCDF-4.
#include "netcdf/filekind.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace netcdf {

namespace {

constexpr unsigned char hdf5signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};

// Reads n bytes at `offset`; false when fewer are there.
bool readat(int fd, unsigned char *to, std::size_t n, off_t offset) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t k = ::pread(fd, to + got, n - got, offset + static_cast<off_t>(got));
    if (k <= 0) return false;
    got += static_cast<std::size_t>(k);
  }
  return true;
}

filekind kindofopen(int fd, off_t size) {
  unsigned char head[8] = {};
  if (size >= 4 && readat(fd, head, 4, 0) && head[0] == 'C' && head[1] == 'D' && head[2] == 'F') {
    if (head[3] == 1) return filekind::classic;
    if (head[3] == 2) return filekind::offset64;
    if (head[3] == 5) return filekind::cdf5;
  }
  // An HDF5 file may begin with a user block: its signature then stands at
  // 512 bytes or a power of two above.
  for (off_t at = 0; at + 8 <= size; at = at == 0 ? 512 : at * 2) {
    if (!readat(fd, head, 8, at)) break;
    if (std::memcmp(head, hdf5signature, 8) == 0) return filekind::hdf5;
  }
  return filekind::other;
}

} // namespace

filekind kindof(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return filekind::other;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return filekind::other;
  const filekind k = kindofopen(fd, st.st_size);
  ::close(fd);
  return k;
}

} // namespace netcdf
