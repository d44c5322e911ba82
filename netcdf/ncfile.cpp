// The owner of an open netCDF file, attributes read from it, and the messages of failed calls.
#include "netcdf/ncfile.h"

#include <cstring>
#include <utility>

#include "netcdf/clib.h"

namespace netcdf {

namespace {

// An empty `var` leaves the file alone in the message, as for calls that concern no single
// variable.
std::string place(std::string_view file, std::string_view var) {
  std::string where(file);
  if (!var.empty()) {
    where += ", variable ";
    where += var;
  }
  return where;
}

} // namespace

systemfailure::systemfailure(std::string_view at, std::string_view what, int error)
    : failure(std::string(at) + ": " + std::string(what) + ": " + std::strerror(error)), where(at),
      doing(what), err(error) {}

void fail(std::string_view file, std::string_view var, std::string_view what) {
  throw failure(place(file, var) + ": " + std::string(what));
}

void systemfail(std::string_view file, std::string_view var, std::string_view what, int err) {
  throw systemfailure(place(file, var), what, err);
}

void check(int status, std::string_view file, std::string_view var, std::string_view what) {
  if (status == NC_NOERR) return;
  // Positive statuses are errno values, so they go out as a systemfailure, which keeps the number
  // for whoever catches it.
  if (status > 0) systemfail(file, var, what, status);
  throw failure(place(file, var) + ": " + std::string(what) + ": " + clib().nc_strerror(status));
}

// The source is left with -1, so its destructor closes nothing and the id has one owner.
ncfile::ncfile(ncfile &&other) noexcept
    : ncid(std::exchange(other.ncid, -1)), name(std::move(other.name)) {}

ncfile &ncfile::operator=(ncfile &&other) noexcept {
  // Without this test a move onto itself would close the file and keep its id, to be closed a
  // second time later.
  if (this != &other) {
    if (ncid >= 0) clib().nc_close(ncid);
    ncid = std::exchange(other.ncid, -1);
    name = std::move(other.name);
  }
  return *this;
}

// The status is dropped because a destructor must not throw; call close() first where a failed
// write must be noticed.
ncfile::~ncfile() {
  if (ncid >= 0) clib().nc_close(ncid);
}

ncfile ncfile::open(const std::string &path) {
  // The library must be loaded before clib() is used, and the name set before check(), which puts
  // it in the message.
  loadclib(path);
  ncfile f;
  f.name = path;
  f.check(clib().nc_open(path.c_str(), NC_NOWRITE, &f.ncid), "", "cannot open it");
  return f;
}

ncfile ncfile::create(const std::string &path, const std::string &shown) {
  loadclib(shown);
  ncfile f;
  f.name = shown;
  f.check(clib().nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &f.ncid), "", "cannot create it");
  return f;
}

void ncfile::close() {
  if (ncid < 0) return;
  // The id is given up before the status is checked, so the destructor does not close the file
  // again when this throws.
  const int status = clib().nc_close(std::exchange(ncid, -1));
  check(status, "", "closing it");
}

int ncfile::varid(const std::string &var) const {
  int id = -1;
  // Any failure of the inquiry counts as "no such variable", not as an error.
  if (clib().nc_inq_varid(ncid, var.c_str(), &id) != NC_NOERR) return -1;
  return id;
}

std::string ncfile::varname(int varid) const {
  if (varid == NC_GLOBAL) return {};
  char text[NC_MAX_NAME + 1] = {};
  check(clib().nc_inq_varname(ncid, varid, text), "", "reading a variable's name");
  return text;
}

std::optional<std::string> ncfile::text(int varid, const char *att) const {
  nc_type type = NC_NAT;
  std::size_t len = 0;
  if (clib().nc_inq_att(ncid, varid, att, &type, &len) != NC_NOERR) return std::nullopt;
  if (type == NC_CHAR) {
    // The library stores the characters without adding a NUL, so the length comes from the
    // inquiry. An attribute of length 0 gives an empty string, not nothing.
    std::string value(len, '\0');
    check(clib().nc_get_att_text(ncid, varid, att, value.data()), varname(varid),
          std::string("reading its attribute ") + att);
    // Writers end a text with a NUL or pad it with blanks, as a Fortran
    // program's fixed-length strings are.
    while (!value.empty() && (value.back() == '\0' || value.back() == ' ')) value.pop_back();
    return value;
  }
  // An array of several strings is not taken as one text and gives nothing.
  if (type == NC_STRING && len == 1) {
    char *value = nullptr;
    check(clib().nc_get_att_string(ncid, varid, att, &value), varname(varid),
          std::string("reading its attribute ") + att);
    // Copied before the library's own memory is given back to it on the next line.
    std::string copy = value != nullptr ? value : "";
    clib().nc_free_string(1, &value);
    return copy;
  }
  return std::nullopt;
}

std::optional<ncfile::numbers> ncfile::number(int varid, const char *att) const {
  nc_type type = NC_NAT;
  std::size_t len = 0;
  if (clib().nc_inq_att(ncid, varid, att, &type, &len) != NC_NOERR) return std::nullopt;
  // Text, user-defined types and empty attributes are not numbers, so a returned `values` holds at
  // least one.
  if (type == NC_CHAR || type == NC_STRING || type > NC_STRING || len == 0) return std::nullopt;
  numbers n;
  n.type = type;
  n.values.resize(len);
  check(clib().nc_get_att_double(ncid, varid, att, n.values.data()), varname(varid),
        std::string("reading its attribute ") + att);
  return n;
}

} // namespace netcdf
