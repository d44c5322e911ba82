// Slabs of whole chunks read with one call each, decoded into the store's columns.
#include "netcdf/readslabs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "netcdf/clib.h"
#include "netcdf/ncfile.h"

namespace netcdf {

namespace {

template <class T>
std::size_t decoderun(const decoding &d, const unsigned char *raw, std::size_t n, float *out,
                      std::ptrdiff_t step, float v, std::optional<float> alsomissing) {
  return decode(d, reinterpret_cast<const T *>(raw), n, out, step, v, alsomissing);
}

std::size_t decodeany(const decoding &d, const unsigned char *raw, std::size_t n, float *out,
                      std::ptrdiff_t step, float v, std::optional<float> alsomissing) {
  switch (d.type) {
  case NC_BYTE: return decoderun<signed char>(d, raw, n, out, step, v, alsomissing);
  case NC_UBYTE: return decoderun<unsigned char>(d, raw, n, out, step, v, alsomissing);
  case NC_SHORT: return decoderun<short>(d, raw, n, out, step, v, alsomissing);
  case NC_USHORT: return decoderun<unsigned short>(d, raw, n, out, step, v, alsomissing);
  case NC_INT: return decoderun<int>(d, raw, n, out, step, v, alsomissing);
  case NC_UINT: return decoderun<unsigned int>(d, raw, n, out, step, v, alsomissing);
  case NC_FLOAT: return decoderun<float>(d, raw, n, out, step, v, alsomissing);
  default: return decoderun<double>(d, raw, n, out, step, v, alsomissing);
  }
}

} // namespace

std::vector<std::size_t> slabshape(const inputgrid &g, std::size_t months) {
  const std::size_t n = g.dims.size();
  const std::size_t size = typesize(g.type);
  std::vector<std::size_t> shape(n, 1);
  auto length = [&](std::size_t k) {
    return static_cast<int>(k) == g.tdim ? months : g.dims[k].len;
  };
  const bool chunked =
      std::all_of(g.dims.begin(), g.dims.end(), [](const dimension &d) { return d.chunk > 0; });
  if (chunked) {
    std::size_t bytes = size;
    for (std::size_t k = 0; k < n; ++k) {
      const dimension &d = g.dims[k];
      if (d.role != axis::none) shape[k] = d.chunk;
      bytes *= shape[k];
    }
    // Along longitude as many whole chunks as the slab takes, all when it can.
    const auto x = static_cast<std::size_t>(g.xdim);
    const std::size_t chunks =
        std::max<std::size_t>(1, slabbytes / std::max<std::size_t>(bytes, 1));
    shape[x] = std::min(length(x), shape[x] * chunks);
    return shape;
  }
  // Contiguous: runs of the outermost dimension longer than 1, the rest whole.
  std::size_t outer = 0;
  while (outer + 1 < n && length(outer) == 1) ++outer;
  std::size_t inner = size;
  for (std::size_t k = outer + 1; k < n; ++k) {
    shape[k] = length(k);
    inner *= shape[k];
  }
  shape[outer] = std::clamp<std::size_t>(slabbytes / std::max<std::size_t>(inner, 1), 1,
                                         std::max<std::size_t>(length(outer), 1));
  return shape;
}

std::size_t readmonths(const ncfile &f, const inputgrid &g, std::size_t step0, std::size_t months,
                       float *out, std::size_t ld, float v, std::optional<float> alsomissing,
                       const std::function<bool(std::size_t, std::size_t)> &done) {
  const std::size_t n = g.dims.size();
  if (months == 0 || g.points() == 0) return 0;
  const std::vector<std::size_t> shape = slabshape(g, months);
  // The range read along each dimension, and the step in `out` of one index along it.
  std::vector<std::size_t> from(n, 0);
  std::vector<std::size_t> to(n, 1);
  std::vector<std::ptrdiff_t> stride(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    const dimension &d = g.dims[k];
    switch (d.role) {
    case axis::time:
      from[k] = step0;
      to[k] = step0 + months;
      stride[k] = 1;
      break;
    case axis::lat:
      to[k] = d.len;
      stride[k] = static_cast<std::ptrdiff_t>(g.nlon() * ld);
      break;
    case axis::lon:
      to[k] = d.len;
      stride[k] = static_cast<std::ptrdiff_t>(ld);
      break;
    default: break;
    }
  }
  const std::size_t size = typesize(g.type);
  // Slabs lie on a grid of lines `shape` apart from index 0 along each
  // dimension, so that a chunk is never split between two of them.
  std::size_t slabcount = size;
  for (std::size_t k = 0; k < n; ++k) slabcount *= std::min(shape[k], to[k] - from[k]);
  std::vector<unsigned char> raw(slabcount);

  // One chunk cached: each slab is of whole chunks, and each chunk is read once.
  if (std::all_of(g.dims.begin(), g.dims.end(), [](const dimension &d) { return d.chunk > 0; })) {
    std::size_t chunkbytes = size;
    for (const dimension &d : g.dims) chunkbytes *= d.chunk;
    f.check(clib().nc_set_var_chunk_cache(f.id(), g.varid,
                                          std::max<std::size_t>(chunkbytes, 1 << 20), 1009, 0.75f),
            g.variable, "sizing its chunk cache");
  }

  // The slabs in file order: their first indices, on the slab grid's lines.
  std::vector<std::size_t> start(n);
  std::vector<std::size_t> count(n);
  for (std::size_t k = 0; k < n; ++k) start[k] = from[k];
  std::size_t missing = 0;
  const std::size_t total = g.points() * months;
  std::size_t read = 0;
  for (;;) {
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t line = (start[k] / shape[k] + 1) * shape[k];
      count[k] = std::min(line, to[k]) - start[k];
    }
    const int status = clib().nc_get_vara(f.id(), g.varid, start.data(), count.data(), raw.data());
    if (status != NC_NOERR) {
      char what[120];
      const auto t = static_cast<std::size_t>(g.tdim);
      std::snprintf(what, sizeof what, "reading time steps %zu to %zu", start[t] + 1,
                    start[t] + count[t]);
      f.check(status, g.variable, what);
    }
    // Decode each run along the last dimension into its places in `out`.
    std::ptrdiff_t base = 0;
    for (std::size_t k = 0; k < n; ++k) {
      base += static_cast<std::ptrdiff_t>(start[k] - from[k]) * stride[k];
    }
    std::vector<std::size_t> at(n, 0);
    const std::size_t last = n - 1;
    std::size_t offset = 0;
    std::size_t values = 1;
    for (std::size_t c : count) values *= c;
    for (;;) {
      std::ptrdiff_t dest = base;
      for (std::size_t k = 0; k < last; ++k) dest += static_cast<std::ptrdiff_t>(at[k]) * stride[k];
      missing += decodeany(g.values, raw.data() + offset * size, count[last], out + dest,
                           stride[last], v, alsomissing);
      offset += count[last];
      bool more = false;
      for (std::size_t k = last; k-- > 0;) {
        if (++at[k] < count[k]) {
          more = true;
          break;
        }
        at[k] = 0;
      }
      if (!more) break;
    }
    read += values;
    if (done && !done(read, total)) return missing;
    // The next slab: the last dimension fastest.
    std::size_t k = n;
    while (k > 0) {
      --k;
      start[k] += count[k];
      if (start[k] < to[k]) break;
      start[k] = from[k];
      if (k == 0) return missing;
    }
  }
}

} // namespace netcdf
