// netCDF-C opened with dlopen on first use, and its functions looked up by name.
#include "netcdf/clib.h"

#include <dlfcn.h>

#include "netcdf/ncfile.h"

namespace netcdf {

namespace {

// The outcome of the one load: an empty missing means the pointers bound below are set; otherwise
// it holds the reason, and a pointer not bound before the failure stays null.
struct loaded {
  cfunctions c;
  std::string missing; // empty once every function is there
};

// Each function by its name in the library; the first that is missing stops the look-up.
template <class F> void bind(void *library, F &f, const char *name, std::string &missing) {
  // Keeps the first reason: once one name has failed, later calls leave their pointers null and
  // the message alone.
  if (!missing.empty()) return;
  void *symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    missing = std::string(QUEENS_NETCDF_SONAME) + " has no " + name;
    return;
  }
  // Nothing checks that the name and the field belong together; a mismatched pair would call the
  // function through the wrong signature.
  f = reinterpret_cast<F>(symbol);
}

// Loaded once, on whichever thread asks first; never closed, as the
// library's own end of process runs at exit.
const loaded &library() {
  // A failed load is kept as well, so later callers get the same reason and nothing is tried
  // again.
  static const loaded lib = [] {
    loaded l;
    // RTLD_NOW resolves the library's function references here, so that a broken dependency is
    // reported as a reason instead of ending a later call.
    void *h = ::dlopen(QUEENS_NETCDF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
      // dlerror may return null, from which no string can be built; the library's name then keeps
      // missing non-empty, which is what marks the failure.
      const char *why = ::dlerror();
      l.missing = why != nullptr ? why : QUEENS_NETCDF_SONAME;
      return l;
    }
    cfunctions &c = l.c;
    std::string &m = l.missing;
    // A field added to cfunctions needs its line here too: without it the pointer stays null while
    // missing is empty, and loadclib succeeds.
    bind(h, c.nc_close, "nc_close", m);
    bind(h, c.nc_copy_att, "nc_copy_att", m);
    bind(h, c.nc_create, "nc_create", m);
    bind(h, c.nc_def_dim, "nc_def_dim", m);
    bind(h, c.nc_def_var, "nc_def_var", m);
    bind(h, c.nc_def_var_chunking, "nc_def_var_chunking", m);
    bind(h, c.nc_def_var_deflate, "nc_def_var_deflate", m);
    bind(h, c.nc_def_var_fill, "nc_def_var_fill", m);
    bind(h, c.nc_enddef, "nc_enddef", m);
    bind(h, c.nc_free_string, "nc_free_string", m);
    bind(h, c.nc_get_att_double, "nc_get_att_double", m);
    bind(h, c.nc_get_att_string, "nc_get_att_string", m);
    bind(h, c.nc_get_att_text, "nc_get_att_text", m);
    bind(h, c.nc_get_var_double, "nc_get_var_double", m);
    bind(h, c.nc_get_vara, "nc_get_vara", m);
    bind(h, c.nc_inq_att, "nc_inq_att", m);
    bind(h, c.nc_inq_attname, "nc_inq_attname", m);
    bind(h, c.nc_inq_dim, "nc_inq_dim", m);
    bind(h, c.nc_inq_dimid, "nc_inq_dimid", m);
    bind(h, c.nc_inq_dimlen, "nc_inq_dimlen", m);
    bind(h, c.nc_inq_dimname, "nc_inq_dimname", m);
    bind(h, c.nc_inq_nvars, "nc_inq_nvars", m);
    bind(h, c.nc_inq_type, "nc_inq_type", m);
    bind(h, c.nc_inq_unlimdim, "nc_inq_unlimdim", m);
    bind(h, c.nc_inq_unlimdims, "nc_inq_unlimdims", m);
    bind(h, c.nc_inq_var, "nc_inq_var", m);
    bind(h, c.nc_inq_var_chunking, "nc_inq_var_chunking", m);
    bind(h, c.nc_inq_vardimid, "nc_inq_vardimid", m);
    bind(h, c.nc_inq_varid, "nc_inq_varid", m);
    bind(h, c.nc_inq_varname, "nc_inq_varname", m);
    bind(h, c.nc_inq_varnatts, "nc_inq_varnatts", m);
    bind(h, c.nc_inq_varndims, "nc_inq_varndims", m);
    bind(h, c.nc_inq_vartype, "nc_inq_vartype", m);
    bind(h, c.nc_open, "nc_open", m);
    bind(h, c.nc_put_att_float, "nc_put_att_float", m);
    bind(h, c.nc_put_att_text, "nc_put_att_text", m);
    bind(h, c.nc_put_var_double, "nc_put_var_double", m);
    bind(h, c.nc_put_var_float, "nc_put_var_float", m);
    bind(h, c.nc_put_vara, "nc_put_vara", m);
    bind(h, c.nc_put_vara_float, "nc_put_vara_float", m);
    bind(h, c.nc_set_var_chunk_cache, "nc_set_var_chunk_cache", m);
    bind(h, c.nc_strerror, "nc_strerror", m);
    return l;
  }();
  return lib;
}

} // namespace

void loadclib(std::string_view file) {
  const std::string &missing = library().missing;
  if (!missing.empty()) {
    fail(file, "", "netCDF-C cannot be loaded, which reads and writes netCDF files: " + missing);
  }
}

// Loads the library if need be, but hands the reason back instead of throwing; empty means it is
// ready.
std::string librarymissing() { return library().missing; }

// Does not look at missing: after a failed load the pointers may be null.
const cfunctions &clib() { return library().c; }

} // namespace netcdf
