// Makes the speed benchmark's input: a global grid of monthly
// temperatures as netCDF-4, latitude north to south, longitude -180 to 180,
// one month a chunk, compressed at level 1 with the shuffle filter, as
// reanalyses are distributed. Usage: makeglobal FILE NLON NLAT YEARS
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Ends the process with status 1 at the first failed library call, so main can chain its calls
// without handling errors; what names the step in the message.
void check(int status, const char *what) {
  if (status == NC_NOERR) return;
  std::fprintf(stderr, "makeglobal: %s: %s\n", what, nc_strerror(status));
  std::exit(1);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: makeglobal FILE NLON NLAT YEARS\n");
    return 2;
  }
  const std::size_t nlon = std::strtoul(argv[2], nullptr, 10);
  const std::size_t nlat = std::strtoul(argv[3], nullptr, 10);
  const std::size_t months = 12 * std::strtoul(argv[4], nullptr, 10);
  // This one step serves both axes, so the latitudes reach from pole to pole only when NLAT is
  // half of NLON: 360 by 180 gives 1 degree and rows from 89.5 to -89.5.
  const double step = 360.0 / static_cast<double>(nlon);
  int ncid = 0;
  check(nc_create(argv[1], NC_NETCDF4 | NC_CLOBBER, &ncid), "creating the file");
  int dims[3];
  check(nc_def_dim(ncid, "time", NC_UNLIMITED, &dims[0]), "time");
  check(nc_def_dim(ncid, "lat", nlat, &dims[1]), "lat");
  check(nc_def_dim(ncid, "lon", nlon, &dims[2]), "lon");
  int time = 0;
  int lat = 0;
  int lon = 0;
  int tas = 0;
  check(nc_def_var(ncid, "time", NC_DOUBLE, 1, &dims[0], &time), "time");
  check(nc_def_var(ncid, "lat", NC_DOUBLE, 1, &dims[1], &lat), "lat");
  check(nc_def_var(ncid, "lon", NC_DOUBLE, 1, &dims[2], &lon), "lon");
  check(nc_def_var(ncid, "tas", NC_FLOAT, 3, dims, &tas), "tas");
  const std::string units = "days since 2001-01-01";
  // The length is passed explicitly and leaves out the terminating null; the 13 and 12 below are
  // likewise the letter counts of their strings.
  check(nc_put_att_text(ncid, time, "units", units.size(), units.c_str()), "units");
  check(nc_put_att_text(ncid, lat, "units", 13, "degrees_north"), "units");
  check(nc_put_att_text(ncid, lon, "units", 12, "degrees_east"), "units");
  check(nc_put_att_text(ncid, tas, "units", 1, "K"), "units");
  const float fill = 1e20f;
  check(nc_def_var_fill(ncid, tas, NC_FILL, &fill), "_FillValue");
  // A chunk is exactly the slab that each tas write below delivers, so no chunk is filled in
  // pieces.
  const std::size_t chunks[3] = {1, nlat, nlon};
  check(nc_def_var_chunking(ncid, tas, NC_CHUNKED, chunks), "chunking");
  check(nc_def_var_deflate(ncid, tas, 1, 1, 1), "deflate");
  check(nc_enddef(ncid), "ending the definitions");
  // One buffer serves all three axes in turn, hence the size of the longest.
  std::vector<double> v(std::max({months, nlat, nlon}));
  // The spacing is 365.25 / 12 days, starting mid-month: 15, then 45.4375, which is in February.
  for (std::size_t k = 0; k < months; ++k) v[k] = 15.0 + 30.4375 * static_cast<double>(k);
  const std::size_t zero = 0;
  // The time dimension is unlimited and still has length 0, so the number of values must be given
  // here.
  check(nc_put_vara_double(ncid, time, &zero, &months, v.data()), "time");
  for (std::size_t j = 0; j < nlat; ++j) v[j] = 90.0 - step * (static_cast<double>(j) + 0.5);
  check(nc_put_var_double(ncid, lat, v.data()), "lat");
  for (std::size_t i = 0; i < nlon; ++i) v[i] = -180.0 + step * (static_cast<double>(i) + 0.5);
  check(nc_put_var_double(ncid, lon, v.data()), "lon");
  // A climate of latitude and season, weather as noise, values to 0.01 K;
  // a few cells of ocean are missing.
  std::vector<float> map(nlat * nlon);
  // The fixed start value makes each run with the same arguments produce the same field.
  std::uint32_t seed = 12345;
  const double pi = 3.14159265358979323846;
  for (std::size_t k = 0; k < months; ++k) {
    for (std::size_t j = 0; j < nlat; ++j) {
      const double phi = (90.0 - step * (static_cast<double>(j) + 0.5)) * pi / 180.0;
      // Month 0 has cosine 1, so at 90 north the term is -15 K then and +15 K six months later;
      // the sine reverses the sign in the south.
      const double season = -15.0 * std::sin(phi) * std::cos(2.0 * pi * static_cast<double>(k % 12) / 12.0);
      for (std::size_t i = 0; i < nlon; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 lie in [0, 1), which becomes noise in [-2, 2).
        const double noise = static_cast<double>(seed >> 8) / 16777216.0 * 4.0 - 2.0;
        const double t = 258.0 + 40.0 * std::cos(phi) + season + noise +
                         3.0 * std::sin(static_cast<double>(i) * 2.0 * pi / static_cast<double>(nlon));
        // The missing cells depend on i and j alone, so they are the same in each month; cell (0,
        // 0) is one of them.
        map[j * nlon + i] = (i * 7 + j * 13) % 97 == 0 ? fill : static_cast<float>(std::round(t * 100.0) / 100.0);
      }
    }
    const std::size_t start[3] = {k, 0, 0};
    const std::size_t count[3] = {1, nlat, nlon};
    check(nc_put_vara_float(ncid, tas, start, count, map.data()), "tas");
  }
  check(nc_close(ncid), "closing the file");
  return 0;
}
