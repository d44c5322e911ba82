// The header of a classic-format file read as far as the variables'
// offsets, and the extent of their values.
#include "netcdf/classicsize.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "netcdf/clib.h"
#include "netcdf/decoding.h"
#include "netcdf/ncfile.h"

namespace netcdf {

namespace {

// Big-endian fields of the header; a read past its end fails.
struct header {
  std::vector<unsigned char> bytes;
  std::size_t at = 0;
  bool cut = false;
  std::uint64_t take(std::size_t n) {
    if (at + n > bytes.size()) {
      cut = true;
      at = bytes.size();
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = v << 8 | bytes[at + k];
    at += n;
    return v;
  }
  void skip(std::uint64_t n) {
    if (n > bytes.size() - at) {
      cut = true;
      at = bytes.size();
      return;
    }
    at += static_cast<std::size_t>(n);
  }
};

std::uint64_t padded(std::uint64_t n) { return (n + 3) / 4 * 4; }

} // namespace

std::optional<classicheader> classicheaderof(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  header h;
  h.bytes.resize(std::size_t{16} << 20);
  in.read(reinterpret_cast<char *>(h.bytes.data()), static_cast<std::streamsize>(h.bytes.size()));
  h.bytes.resize(static_cast<std::size_t>(in.gcount()));
  h.skip(3);
  const std::uint64_t version = h.take(1);
  const std::size_t count = version == 5 ? 8 : 4;  // nelems, lengths, dimension ids
  const std::size_t offset = version == 1 ? 4 : 8; // a variable's begin
  h.take(count);                                   // numrecs: the library gives it
  auto names = [&] { h.skip(padded(h.take(count))); };
  // The dimensions, then the global attributes.
  h.take(4);
  for (std::uint64_t n = h.take(count); n > 0 && !h.cut; --n) {
    names();
    h.take(count);
  }
  auto attributes = [&] {
    h.take(4);
    for (std::uint64_t n = h.take(count); n > 0 && !h.cut; --n) {
      names();
      const std::uint64_t type = h.take(4);
      h.skip(padded(h.take(count) * typesize(static_cast<int>(type))));
    }
  };
  attributes();
  // The variables: their begin offsets in the order of their ids.
  classicheader header;
  h.take(4);
  for (std::uint64_t n = h.take(count); n > 0 && !h.cut; --n) {
    names();
    h.skip(h.take(count) * count);
    attributes();
    h.take(4);     // type
    h.take(count); // vsize
    header.begins.push_back(h.take(offset));
  }
  if (h.cut) return std::nullopt;
  header.end = h.at;
  return header;
}

std::optional<std::uint64_t> classicneeds(const ncfile &f, const classicheader &h) {
  const std::vector<std::uint64_t> &begins = h.begins;
  // The values' extent, from the variables' shapes as the library gives them.
  int nvars = 0;
  int unlimited = -1;
  f.check(clib().nc_inq_nvars(f.id(), &nvars), "", "reading its variables");
  f.check(clib().nc_inq_unlimdim(f.id(), &unlimited), "", "reading its dimensions");
  std::size_t records = 0;
  if (unlimited >= 0)
    f.check(clib().nc_inq_dimlen(f.id(), unlimited, &records), "", "reading its dimensions");
  if (static_cast<std::size_t>(nvars) != begins.size()) return std::nullopt;
  struct var {
    std::uint64_t begin, size;
    bool record;
  };
  std::vector<var> vars;
  std::uint64_t recsize = 0;
  int recordvars = 0;
  for (int v = 0; v < nvars; ++v) {
    nc_type type = NC_NAT;
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS];
    f.check(clib().nc_inq_var(f.id(), v, nullptr, &type, &ndims, dims, nullptr), f.varname(v),
            "reading its shape");
    std::uint64_t size = typesize(type);
    const bool record = ndims > 0 && dims[0] == unlimited;
    for (int d = record ? 1 : 0; d < ndims; ++d) {
      std::size_t len = 0;
      f.check(clib().nc_inq_dimlen(f.id(), dims[d], &len), f.varname(v), "reading its shape");
      size *= len;
    }
    vars.push_back({begins[static_cast<std::size_t>(v)], size, record});
    if (record) {
      recsize += padded(size);
      ++recordvars;
    }
  }
  // One record variable alone has its records unpadded.
  if (recordvars == 1) {
    for (const var &v : vars) {
      if (v.record) recsize = v.size;
    }
  }
  std::uint64_t needs = h.end;
  for (const var &v : vars) {
    if (!v.record) needs = std::max(needs, v.begin + v.size);
    if (v.record && records > 0)
      needs = std::max(needs, v.begin + (records - 1) * recsize + v.size);
  }
  return needs;
}

} // namespace netcdf
