// The netCDF-4 output: its lock, its temporary file, its definitions copied
// from the input or made for a grid of points, and the smoothed values
// written a band of whole chunk rows at a time.
#include "netcdf/output.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "netcdf/calendar.h"
#include "netcdf/clib.h"
#include "netcdf/inputgrid.h"
#include "netcdf/textgrid.h"

namespace netcdf {

namespace {

// The first three roles are also indices into the result of chunkshape(), {time, rows, columns};
// definevariable() relies on that order. role_other marks a dimension of length 1 and has no entry
// there.
constexpr int role_time = 0;
constexpr int role_rows = 1;
constexpr int role_cols = 2;
constexpr int role_other = 3;

// Attributes of the input's variable that do not hold for the smoothed
// single-precision values: the packing, the missing-value codes and ranges
// of the stored values. The fill value is set anew.
const std::set<std::string> notcopied = {"_FillValue",  "missing_value", "scale_factor",
                                         "add_offset",  "valid_min",     "valid_max",
                                         "valid_range", "actual_range",  "_Unsigned"};

// "out.nc" gives ".", "/out.nc" gives "/" and "/data/out.nc" gives "/data".
std::string folderof(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseof(const std::string &path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<int> dimidsof(const ncfile &f, int varid) {
  int n = 0;
  f.check(clib().nc_inq_varndims(f.id(), varid, &n), f.varname(varid), "reading its dimensions");
  std::vector<int> ids(static_cast<std::size_t>(n));
  f.check(clib().nc_inq_vardimid(f.id(), varid, ids.data()), f.varname(varid),
          "reading its dimensions");
  return ids;
}

// Copies every attribute of `from` in `in` to `to` in `out` but those `skip` names.
void copyatts(const ncfile &in, int from, const ncfile &out, int to,
              const std::set<std::string> &skip) {
  int natts = 0;
  // Empty for NC_GLOBAL, so messages about global attributes name the file alone.
  const std::string var = in.varname(from);
  in.check(clib().nc_inq_varnatts(in.id(), from, &natts), var, "reading its attributes");
  for (int k = 0; k < natts; ++k) {
    char name[NC_MAX_NAME + 1] = {};
    in.check(clib().nc_inq_attname(in.id(), from, k, name), var, "reading its attributes");
    if (skip.count(name) != 0) continue;
    out.check(clib().nc_copy_att(in.id(), from, name, out.id(), to), var,
              std::string("copying its attribute ") + name);
  }
}

// The length is passed without the NUL, so none is stored in the file.
void puttext(const ncfile &f, int varid, const char *att, const std::string &value) {
  f.check(clib().nc_put_att_text(f.id(), varid, att, value.size(), value.c_str()), f.varname(varid),
          std::string("writing its attribute ") + att);
}

// Year 2001 gives "days since 2001-01-01"; writetext() must count its days from the same day.
std::string monthsunits(std::int64_t year) {
  char text[64];
  std::snprintf(text, sizeof text, "days since %04lld-01-01", static_cast<long long>(year));
  return text;
}

} // namespace

// Returns the chunk lengths along time, rows and columns, for chunks of about 1 MiB that suit both
// a series at a point and a map of one month. For 1200 months of 360 x 720 cells: ct is 35,
// rounded to 36; cy is 60, cut to 9 by the band limit; cx is 809, cut to 720. The result is {36,
// 9, 720}, or 933120 bytes.
std::vector<std::size_t> chunkshape(std::size_t months, std::size_t rows, std::size_t cols) {
  constexpr double values = 262144.0; // 1 MiB of floats
  constexpr std::size_t bandbytes = std::size_t{32} << 20;
  // Zeros are raised to 1, since each length takes part in a divisor below.
  months = std::max<std::size_t>(months, 1);
  rows = std::max<std::size_t>(rows, 1);
  cols = std::max<std::size_t>(cols, 1);
  const double cells = static_cast<double>(rows) * static_cast<double>(cols);
  // As many chunks along time as over the map: (months / ct)^2 chunks in all.
  auto ct = static_cast<std::size_t>(
      std::lround(std::sqrt(values * static_cast<double>(months) / cells)));
  // Rounds to the nearest multiple of 12: 6 to 17 give 12, 18 to 29 give 24. Smaller values are
  // left alone, as they would round to 0.
  if (ct >= 6) ct = (ct + 6) / 12 * 12; // whole years
  ct = std::clamp<std::size_t>(ct, 1, months);
  const double spatial = std::max(1.0, values / static_cast<double>(ct));
  auto cy =
      static_cast<std::size_t>(std::lround(static_cast<double>(rows) * std::sqrt(spatial / cells)));
  cy = std::clamp<std::size_t>(cy, 1, rows);
  // put() holds a band of cy rows over all months and columns in memory, so cy is cut to keep that
  // within 32 MiB. In the example a row takes 3456000 bytes, and 9 fit. One row is the least, even
  // when it is larger than that.
  cy = std::min(cy, std::max<std::size_t>(1, bandbytes / (months * cols * sizeof(float))));
  // The columns take up what the limit on rows left over, so that the chunk stays near its size.
  auto cx = static_cast<std::size_t>(spatial / static_cast<double>(cy));
  cx = std::clamp<std::size_t>(cx, 1, cols);
  return {ct, cy, cx};
}

// An object whose constructor throws gets no destructor call, so the lock and the temporary file
// of a half-done open() are given up here.
output::output(const outputspec &s) : spec(s) {
  try {
    open();
  } catch (...) {
    discard();
    throw;
  }
}

void output::open() {
  months = static_cast<std::size_t>(12 * spec.years);
  // The file renamed over is the one the name stands for, through its links.
  target = spec.path;
  struct stat st {};
  if (::lstat(spec.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // realpath() allocates its result, which is freed below. It fails for a link that leads
    // nowhere.
    char *real = ::realpath(spec.path.c_str(), nullptr);
    if (real == nullptr) systemfail(spec.path, "", "cannot follow its link", errno);
    target = real;
    std::free(real);
  }
  // The lock on the name, taken on the file that stands there (made empty
  // when none does); a file renamed over it meanwhile is locked again.
  for (int tries = 0;; ++tries) {
    // O_EXCL tells whether this run made the file: when the open fails with EEXIST, the file was
    // there before and discard() must leave it.
    madename = true;
    lockfd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, spec.mode);
    if (lockfd < 0 && errno == EEXIST) {
      madename = false;
      // O_NONBLOCK keeps the open from waiting on a special file, which the check below then
      // refuses.
      lockfd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    }
    if (lockfd < 0) systemfail(target, "", "cannot open it", errno);
    struct stat held {};
    ::fstat(lockfd, &held);
    if (!S_ISREG(held.st_mode)) {
      ::close(lockfd);
      lockfd = -1;
      fail(target, "", "it is not a regular file: a netCDF output must be one");
    }
    // LOCK_NB makes a second run fail at once instead of waiting for the first to end.
    if (::flock(lockfd, LOCK_EX | LOCK_NB) != 0) {
      // Saved first, because close() may change errno.
      const int err = errno;
      ::close(lockfd);
      lockfd = -1;
      if (err == EWOULDBLOCK) throw inuse(target + ": File is in use by another run");
      systemfail(target, "", "cannot lock it", err);
    }
    // Kept so that discard() can tell whether the name still stands for this very file.
    namedev = held.st_dev;
    nameino = held.st_ino;
    struct stat now {};
    // Between the open and the lock another run may have renamed its output over the name. The
    // lock would then be on a file that the name no longer reaches and would keep nobody out, so
    // device and inode are compared and a mismatch starts again.
    if (::stat(target.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
        now.st_ino == held.st_ino) {
      break;
    }
    ::close(lockfd);
    lockfd = -1;
    if (tries == 8) fail(target, "", "it is replaced again and again while it is locked");
  }
  // The temporary file beside it, with the mode of a new file.
  const std::string folder = folderof(target);
  // The temporary file lies in the target's folder so that finish() can rename it within one file
  // system. For /data/out.nc, process 1234 tries names such as /data/.out.nc.1234.0.HEX.tmp.
  for (unsigned tries = 0;; ++tries) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx.tmp", static_cast<long>(::getpid()), tries,
                  static_cast<unsigned long>(std::time(nullptr)) ^ (tries * 2654435761u));
    temp = folder + "/." + baseof(target) + suffix;
    // O_EXCL claims a name that nothing else has, with the wanted mode. The descriptor is closed
    // at once, as the library opens the file by its path.
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, spec.mode);
    if (fd >= 0) {
      ::close(fd);
      break;
    }
    if (errno != EEXIST || tries == 100) {
      const int err = errno;
      // No file was made under this name, so discard() must not unlink it.
      temp.clear();
      systemfail(target, "", "cannot make a temporary file in its folder", err);
    }
  }
  // Messages show spec.path, the name the user gave, not the temporary one.
  file = ncfile::create(temp, spec.path);
}

void output::define(const std::string &r, float f) {
  // Set before the definitions, which write `rules` as an attribute and `fill` as the _FillValue.
  rules = r;
  fill = f;
  if (spec.input != nullptr) {
    ncfile in = ncfile::open(spec.input->file);
    defineinput(in);
    // Definitions end before values are written; chunking, compression and fill value must be set
    // by then.
    file.check(clib().nc_enddef(file.id()), "", "ending its definitions");
    writeinput(in);
  } else {
    definetext();
    file.check(clib().nc_enddef(file.id()), "", "ending its definitions");
    writetext();
  }
  // Bands of whole chunk rows, or the whole map when the cells of the grid
  // points do not ascend.
  int storage = 0;
  // The chunk lengths are read back from the file, so that the bands match what the library really
  // uses.
  std::vector<std::size_t> chunks(roles.size());
  file.check(clib().nc_inq_var_chunking(file.id(), varid, &storage, chunks.data()), varname,
             "reading its chunking");
  bandrows = nrows;
  // With bands of whole chunk rows each chunk is written once, and a compressed one need not be
  // read back and packed again. That holds when the points come in the order of their cells;
  // otherwise the band is the whole map.
  if (inorder && storage == NC_CHUNKED) {
    for (std::size_t k = 0; k < roles.size(); ++k) {
      if (roles[k] == role_rows) bandrows = chunks[k];
    }
  }
  std::size_t chunkbytes = sizeof(float);
  for (std::size_t c : chunks) chunkbytes *= std::max<std::size_t>(c, 1);
  // Room for two chunks, and at least 4 MiB: chunks of 933120 bytes need 1866240, so 4 MiB is
  // taken. The last argument, 1.0, lets chunks that were written in full leave the cache first.
  file.check(clib().nc_set_var_chunk_cache(
                 file.id(), varid, std::max<std::size_t>(2 * chunkbytes, 4 << 20), 1009, 1.0f),
             varname, "sizing its chunk cache");
  // A band0 of nrows lies past the last row; put() and room() read it as "none".
  band0 = nrows; // no band held yet
}

// After finish() this does nothing. Without it, the temporary file is removed and the target keeps
// what it held.
output::~output() { discard(); }

// varname, nrows, ncols and fill must be set before the call. `r` gives the role of each dimension
// in `dims`, in the same order.
void output::definevariable(const std::vector<int> &dims, const std::vector<int> &r) {
  roles = r;
  file.check(clib().nc_def_var(file.id(), varname.c_str(), NC_FLOAT, static_cast<int>(dims.size()),
                               dims.data(), &varid),
             varname, "defining it");
  const std::vector<std::size_t> shape = chunkshape(months, nrows, ncols);
  // Dimensions of role_other have length 1 and keep a chunk length of 1.
  std::vector<std::size_t> chunks(dims.size(), 1);
  for (std::size_t k = 0; k < dims.size(); ++k) {
    if (roles[k] != role_other) chunks[k] = shape[static_cast<std::size_t>(roles[k])];
  }
  file.check(clib().nc_def_var_chunking(file.id(), varid, NC_CHUNKED, chunks.data()), varname,
             "defining its chunks");
  if (spec.deflate > 0) {
    // The first 1 turns on the shuffle filter, which groups the bytes of the floats and so helps
    // deflate; the second turns on deflate itself.
    file.check(clib().nc_def_var_deflate(file.id(), varid, 1, 1, spec.deflate), varname,
               "defining its compression");
  }
  file.check(clib().nc_def_var_fill(file.id(), varid, NC_FILL, &fill), varname,
             "defining its _FillValue");
}

void output::defineinput(const ncfile &in) {
  const inputgrid &g = *spec.input;
  varname = g.variable;
  nrows = g.nlat();
  ncols = g.nlon();
  // The variable's dimensions, time cut to the years written.
  std::vector<int> outdims;
  std::vector<int> r;
  std::vector<std::pair<int, int>> dimmap; // input dimension id, output id
  for (std::size_t k = 0; k < g.dims.size(); ++k) {
    const dimension &d = g.dims[k];
    const std::size_t len = static_cast<int>(k) == g.tdim ? months : d.len;
    int id = -1;
    // A dimension that is unlimited in the input stays so; its length then grows as values are
    // written.
    file.check(clib().nc_def_dim(file.id(), d.name.c_str(), d.unlimited ? NC_UNLIMITED : len, &id),
               g.variable, "defining its dimension " + d.name);
    outdims.push_back(id);
    dimmap.emplace_back(d.id, id);
    r.push_back(d.role == axis::time  ? role_time
                : d.role == axis::lat ? role_rows
                : d.role == axis::lon ? role_cols
                                      : role_other);
  }
  // The coordinate variables, their bounds and the variables the
  // variable's `coordinates` names, when their dimensions are among the
  // variable's or are a bounds variable's own.
  std::vector<std::string> names;
  std::vector<bool> bounds;
  // Names that are listed already or that the input does not hold are passed over. The first entry
  // of a name decides whether it counts as bounds.
  auto add = [&](const std::string &name, bool isbounds) {
    if (std::find(names.begin(), names.end(), name) == names.end() && in.varid(name) >= 0) {
      names.push_back(name);
      bounds.push_back(isbounds);
    }
  };
  for (const dimension &d : g.dims) {
    if (d.coordvar >= 0) add(in.varname(d.coordvar), false);
  }
  std::vector<std::string> kept; // the names of `coordinates` that are copied
  if (auto coords = in.text(g.varid, "coordinates")) {
    std::string word;
    for (char c : *coords + " ") {
      if (c == ' ' || c == '\t') {
        if (!word.empty()) add(word, false);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  // `names` grows inside this loop, so the size is asked anew each time. It ends because add()
  // takes no name twice.
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (auto b = in.text(in.varid(names[k]), "bounds")) add(*b, true);
  }
  for (std::size_t k = 0; k < names.size(); ++k) {
    const int v = in.varid(names[k]);
    nc_type type = NC_NAT;
    in.check(clib().nc_inq_vartype(in.id(), v, &type), names[k], "reading its type");
    // User-defined types are left out, as their definitions are not made in the output.
    if (type > NC_STRING) continue;
    std::vector<int> ids;
    bool fits = true;
    for (int dim : dimidsof(in, v)) {
      // Dimension ids differ between the two files, so each one is translated through dimmap.
      auto m = std::find_if(dimmap.begin(), dimmap.end(), [&](auto &p) { return p.first == dim; });
      if (m != dimmap.end()) {
        ids.push_back(m->second);
        continue;
      }
      // A variable that `coordinates` names but that has a dimension foreign to the smoothed
      // variable is left out as a whole.
      if (!bounds[k]) {
        fits = false;
        break;
      }
      // A bounds variable's own dimension, as the input has it.
      char name[NC_MAX_NAME + 1] = {};
      std::size_t len = 0;
      in.check(clib().nc_inq_dim(in.id(), dim, name, &len), names[k], "reading its dimensions");
      int id = -1;
      if (clib().nc_inq_dimid(file.id(), name, &id) != NC_NOERR) {
        file.check(clib().nc_def_dim(file.id(), name, len, &id), names[k],
                   std::string("defining its dimension ") + name);
      }
      // Remembered, so that lat_bnds and lon_bnds over the same dimension of length 2 share one in
      // the output.
      dimmap.emplace_back(dim, id);
      ids.push_back(id);
    }
    if (!fits) continue;
    int ov = -1;
    file.check(clib().nc_def_var(file.id(), names[k].c_str(), type, static_cast<int>(ids.size()),
                                 ids.data(), &ov),
               names[k], "defining it");
    copyatts(in, v, file, ov, {});
    kept.push_back(names[k]);
  }
  // writeinput() fills in exactly these variables once the definitions have ended.
  copied = kept;
  definevariable(outdims, r);
  std::set<std::string> skip = notcopied;
  // Written anew below, because it may name variables that were not copied.
  skip.insert("coordinates");
  copyatts(in, g.varid, file, varid, skip);
  // Tools that read missing_value rather than _FillValue find the fill there.
  if (in.number(g.varid, "missing_value")) {
    file.check(clib().nc_put_att_float(file.id(), varid, "missing_value", NC_FLOAT, 1, &fill),
               varname, "writing its attribute missing_value");
  }
  // With "lat2 region" and just lat2 copied, the output gets "lat2"; when no name is left, the
  // attribute is not written.
  if (auto coords = in.text(g.varid, "coordinates")) {
    std::string list;
    std::string word;
    for (char c : *coords + " ") {
      if (c == ' ' || c == '\t') {
        if (!word.empty() && std::find(kept.begin(), kept.end(), word) != kept.end()) {
          list += (list.empty() ? "" : " ") + word;
        }
        word.clear();
      } else {
        word += c;
      }
    }
    if (!list.empty()) puttext(file, varid, "coordinates", list);
  }
  copyatts(in, NC_GLOBAL, file, NC_GLOBAL, {"history", rulesattribute});
  // The line of this run goes first and the input's history follows on the next lines.
  std::string history = spec.history;
  if (auto old = in.text(NC_GLOBAL, "history"); old && !old->empty()) history += "\n" + *old;
  puttext(file, NC_GLOBAL, "history", history);
  puttext(file, NC_GLOBAL, rulesattribute, rules);
}

void output::writeinput(const ncfile &in) {
  const inputgrid &g = *spec.input;
  // The input's step for January of the first year written. A file that starts in March 2001
  // (24014) has January 2002 (24024) at step 10.
  const std::size_t t0 = g.stepof(spec.firstyear);
  const int intime = g.dims[static_cast<std::size_t>(g.tdim)].id;
  for (const std::string &name : copied) {
    const int v = in.varid(name);
    const int ov = file.varid(name);
    nc_type type = NC_NAT;
    in.check(clib().nc_inq_vartype(in.id(), v, &type), name, "reading its type");
    std::size_t size = 0;
    // The size of one value in its own type; for NC_STRING it is that of a pointer.
    in.check(clib().nc_inq_type(in.id(), type, nullptr, &size), name, "reading its type");
    const std::vector<int> ids = dimidsof(in, v);
    std::vector<std::size_t> start(ids.size(), 0);
    std::vector<std::size_t> count(ids.size(), 1);
    std::size_t n = 1;
    for (std::size_t k = 0; k < ids.size(); ++k) {
      in.check(clib().nc_inq_dimlen(in.id(), ids[k], &count[k]), name, "reading its dimensions");
      // Variables over time, their bounds included, are cut to the months written; along other
      // dimensions they are read whole.
      if (ids[k] == intime) {
        start[k] = t0;
        count[k] = months;
      }
      n *= count[k];
    }
    // At least one byte, so that data() is a real address even when a dimension has length 0.
    std::vector<unsigned char> values(std::max<std::size_t>(n * size, 1));
    // Read and written in the variable's own type, so nothing is converted and packed values stay
    // as they are.
    in.check(clib().nc_get_vara(in.id(), v, start.data(), count.data(), values.data()), name,
             "reading its values");
    // In the output the first month written is step 0, so writing starts at the origin whatever t0
    // was.
    const std::vector<std::size_t> origin(ids.size(), 0);
    const int status =
        clib().nc_put_vara(file.id(), ov, origin.data(), count.data(), values.data());
    // The library allocated each string. They are freed before the status is checked, so that a
    // failed write frees them too.
    if (type == NC_STRING) clib().nc_free_string(n, reinterpret_cast<char **>(values.data()));
    file.check(status, name, "writing its values");
  }
}

void output::definetext() {
  const textgrid &g = *spec.grid;
  varname = "smoothed";
  nrows = g.rows();
  ncols = g.cols();
  // An empty cellofpoint means that point p is cell p; otherwise it gives the cell of each point.
  if (!g.gridded) {
    cellofpoint.clear();
  } else {
    cellofpoint = g.cell;
    // One cell that does not lie above the one before it clears `inorder`, and define() then keeps
    // the whole map in one band.
    for (std::size_t p = 1; p < g.cell.size(); ++p) inorder = inorder && g.cell[p] > g.cell[p - 1];
  }
  int time = -1;
  int nv = -1;
  file.check(clib().nc_def_dim(file.id(), "time", months, &time), "",
             "defining its dimension time");
  file.check(clib().nc_def_dim(file.id(), "bnds", 2, &nv), "", "defining its dimension bnds");
  int tv = -1;
  int bv = -1;
  const int bdims[2] = {time, nv};
  file.check(clib().nc_def_var(file.id(), "time", NC_DOUBLE, 1, &time, &tv), "time", "defining it");
  file.check(clib().nc_def_var(file.id(), "time_bnds", NC_DOUBLE, 2, bdims, &bv), "time_bnds",
             "defining it");
  puttext(file, tv, "standard_name", "time");
  puttext(file, tv, "long_name", "time");
  puttext(file, tv, "units", monthsunits(spec.firstyear));
  puttext(file, tv, "calendar", "standard");
  puttext(file, tv, "axis", "T");
  puttext(file, tv, "bounds", "time_bnds");
  auto axisvar = [&](const char *name, int dim, const char *standard, const char *units,
                     const char *ax) {
    int v = -1;
    file.check(clib().nc_def_var(file.id(), name, NC_FLOAT, 1, &dim, &v), name, "defining it");
    puttext(file, v, "standard_name", standard);
    puttext(file, v, "long_name", standard);
    puttext(file, v, "units", units);
    // `ax` is null for lat and lon along "point": they share that dimension and neither is its
    // coordinate variable.
    if (ax != nullptr) puttext(file, v, "axis", ax);
  };
  std::vector<int> dims{time};
  std::vector<int> r{role_time};
  if (g.gridded) {
    int lat = -1;
    int lon = -1;
    file.check(clib().nc_def_dim(file.id(), "lat", g.lat.size(), &lat), "",
               "defining its dimension lat");
    file.check(clib().nc_def_dim(file.id(), "lon", g.lon.size(), &lon), "",
               "defining its dimension lon");
    axisvar("lat", lat, "latitude", "degrees_north", "Y");
    axisvar("lon", lon, "longitude", "degrees_east", "X");
    dims.insert(dims.end(), {lat, lon});
    r.insert(r.end(), {role_rows, role_cols});
  } else {
    int point = -1;
    file.check(clib().nc_def_dim(file.id(), "point", g.cell.size(), &point), "",
               "defining its dimension point");
    axisvar("lat", point, "latitude", "degrees_north", nullptr);
    axisvar("lon", point, "longitude", "degrees_east", nullptr);
    dims.push_back(point);
    // The points take the role of rows, so a band is a run of consecutive points.
    r.push_back(role_rows);
  }
  definevariable(dims, r);
  puttext(file, varid, "long_name", "monthly values smoothed with a 3 x 3 queen's case kernel");
  // lat and lon do not have the dimension's name here, so this attribute is what links them to the
  // values.
  if (!g.gridded) puttext(file, varid, "coordinates", "lat lon");
  puttext(file, NC_GLOBAL, "Conventions", "CF-1.8");
  puttext(file, NC_GLOBAL, "history", spec.history);
  puttext(file, NC_GLOBAL, rulesattribute, rules);
}

void output::writetext() {
  const textgrid &g = *spec.grid;
  std::vector<double> time(months);
  std::vector<double> bnds(2 * months);
  // The day that the units of `time` count from, so the first bound is 0.
  const std::int64_t origin = daynumber(calendar::standard, {spec.firstyear, 1, 1});
  for (std::size_t k = 0; k < months; ++k) {
    const std::int64_t m = 12 * spec.firstyear + static_cast<std::int64_t>(k);
    const std::int64_t from =
        daynumber(calendar::standard, {yearofmonth(m), monthofmonth(m), 1}) - origin;
    // Month m + 1 carries December over into January of the next year.
    const std::int64_t to =
        daynumber(calendar::standard, {yearofmonth(m + 1), monthofmonth(m + 1), 1}) - origin;
    bnds[2 * k] = static_cast<double>(from);
    bnds[2 * k + 1] = static_cast<double>(to);
    // The middle of the month: January runs from 0 to 31 and gets 15.5; February 2001 runs from 31
    // to 59 and gets 45.
    time[k] = 0.5 * static_cast<double>(from + to);
  }
  file.check(clib().nc_put_var_double(file.id(), file.varid("time"), time.data()), "time",
             "writing its values");
  file.check(clib().nc_put_var_double(file.id(), file.varid("time_bnds"), bnds.data()), "time_bnds",
             "writing its values");
  file.check(clib().nc_put_var_float(file.id(), file.varid("lat"), g.lat.data()), "lat",
             "writing its values");
  file.check(clib().nc_put_var_float(file.id(), file.varid("lon"), g.lon.data()), "lon",
             "writing its values");
}

// How many of the next grid points can go to put() before it has to write out a band and start
// another; 0 when no points are left.
std::size_t output::room() const {
  const std::size_t npoints = cellofpoint.empty() ? nrows * ncols : cellofpoint.size();
  // lastig counts from one, so it is also the zero-based index of the point after it.
  const auto next = static_cast<std::size_t>(lastig);
  if (next >= npoints) return 0;
  auto cellof = [&](std::size_t p) { return cellofpoint.empty() ? p : cellofpoint[p]; };
  const std::size_t row = cellof(next) / ncols;
  const bool held = band0 < nrows && row >= band0 && row < band0 + bandrows;
  // The band the next grid point goes in: the one held, or the one it starts.
  const std::size_t first = held ? band0 : row / bandrows * bandrows;
  // The first cell past the band; the last band may be short. With 720 columns, bands of 9 rows
  // and 6480 points put, the next is in row 9: its band ends at cell 12960 and the room is 6480.
  const std::size_t end = std::min(first + bandrows, nrows) * ncols;
  if (cellofpoint.empty()) return end - next;
  // Finds the first point whose cell lies past the band. When the cells do not ascend, the band is
  // the whole map and every cell lies below `end`, so the search still holds and gives the points
  // that remain.
  return static_cast<std::size_t>(
      std::lower_bound(cellofpoint.begin() + static_cast<std::ptrdiff_t>(next), cellofpoint.end(), end) -
      (cellofpoint.begin() + static_cast<std::ptrdiff_t>(next)));
}

// `ig` counts grid points from one, and `series` holds one value for each month written. The
// values go into the band in memory; the file is touched when a point falls outside it.
void output::put(int ig, const float *series) {
  lastig = ig;
  const auto p = static_cast<std::size_t>(ig - 1);
  const std::size_t cell = cellofpoint.empty() ? p : cellofpoint[p];
  const std::size_t row = cell / ncols;
  const std::size_t col = cell % ncols;
  if (band0 >= nrows || row < band0 || row >= band0 + bandrows) {
    // Must come before band0 changes, since flush() takes the rows to write from it. A band is not
    // read back, so coming back to an earlier one would overwrite it with fill values; that is why
    // unordered cells get a single band.
    flush();
    band0 = row / bandrows * bandrows;
    const std::size_t rows = std::min(bandrows, nrows - band0);
    std::vector<std::size_t> count(roles.size(), 1);
    for (std::size_t k = 0; k < roles.size(); ++k) {
      count[k] = roles[k] == role_time   ? months
                 : roles[k] == role_rows ? rows
                 : roles[k] == role_cols ? ncols
                                         : 1;
    }
    stride.assign(roles.size(), 0);
    std::ptrdiff_t s = 1;
    // Strides are built from the last dimension, which varies fastest. For (time, lat, lon) with
    // 1200 months, 9 rows and 720 columns they are 6480, 720 and 1, and `s` ends as the band's
    // size, 7776000.
    for (std::size_t k = roles.size(); k-- > 0;) {
      stride[k] = s;
      s *= static_cast<std::ptrdiff_t>(count[k]);
    }
    // Cells that no grid point covers keep the fill value.
    band.assign(static_cast<std::size_t>(s), fill);
  }
  // `base` is the point's place in month 0 and `step` the distance between months, whatever the
  // order of dimensions. With the strides above, row 10 and column 3 of the band from row 9 start
  // at 723 and go on in steps of 6480.
  std::ptrdiff_t base = 0;
  std::ptrdiff_t step = 0;
  for (std::size_t k = 0; k < roles.size(); ++k) {
    if (roles[k] == role_rows) base += static_cast<std::ptrdiff_t>(row - band0) * stride[k];
    if (roles[k] == role_cols) base += static_cast<std::ptrdiff_t>(col) * stride[k];
    if (roles[k] == role_time) step = stride[k];
  }
  float *to = band.data() + base;
  for (std::size_t t = 0; t < months; ++t, to += step) *to = series[t];
  banddirty = true;
}

void output::flush() {
  if (!banddirty) return;
  // Cleared before the write, so that a band whose write failed is not tried again.
  banddirty = false;
  // The last band may have fewer rows: 100 rows in bands of 9 leave one row, from row 99.
  const std::size_t rows = std::min(bandrows, nrows - band0);
  std::vector<std::size_t> start(roles.size(), 0);
  std::vector<std::size_t> count(roles.size(), 1);
  for (std::size_t k = 0; k < roles.size(); ++k) {
    if (roles[k] == role_time) count[k] = months;
    if (roles[k] == role_rows) {
      start[k] = band0;
      count[k] = rows;
    }
    if (roles[k] == role_cols) count[k] = ncols;
  }
  // The library's status may say no more than that HDF5 failed. With errno cleared first, a value
  // found afterwards was set during this call and can add the system's reason, such as a full
  // disk.
  errno = 0;
  const int status =
      clib().nc_put_vara_float(file.id(), varid, start.data(), count.data(), band.data());
  if (status != NC_NOERR) {
    const int err = errno;
    char what[160];
    std::snprintf(what, sizeof what, "writing the grid points of rows %zu to %zu%s%s", band0 + 1,
                  band0 + rows, err != 0 ? ": " : "", err != 0 ? std::strerror(err) : "");
    file.check(status, varname, what);
  }
}

// The order matters: the last band is written, the file closed so that it is complete, and then it
// is renamed over the target, which until that moment keeps its old contents.
void output::finish() {
  flush();
  errno = 0;
  try {
    file.close();
  } catch (const failure &f) {
    const int err = errno;
    // Without a system error the failure goes on as it was thrown, its type kept.
    if (err == 0) throw;
    throw failure(std::string(f.what()) + " (" + std::strerror(err) + ")");
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    systemfail(target, "", "cannot rename its temporary file " + baseof(temp) + " over it", errno);
  }
  // Set once the rename has succeeded; after an earlier failure discard() still has the temporary
  // file to remove. The lock is released after that, so a run that opened the old file finds
  // another one under the name and opens it again.
  finished = true;
  ::close(lockfd);
  lockfd = -1;
}

void output::discard() noexcept {
  // Makes a second call harmless: the destructor may follow finish() or an earlier discard().
  if (finished) return;
  if (!temp.empty()) ::unlink(temp.c_str());
  struct stat st {};
  // The empty file that was made to hold the lock is removed if this run made it and the name
  // still stands for it. This happens before the lock is released, so no other run can have taken
  // the file for its own.
  if (madename && lockfd >= 0 && ::stat(target.c_str(), &st) == 0 && st.st_dev == namedev &&
      st.st_ino == nameino) {
    ::unlink(target.c_str());
  }
  if (lockfd >= 0) ::close(lockfd);
  lockfd = -1;
  finished = true;
}

} // namespace netcdf
