// netCDF-C's functions, taken from the library when a run first opens or
// creates a netCDF file rather than as the program starts: a run of text
// files never loads it, nor HDF5 and the forty-odd libraries that come with
// them, which would add to the start of every run.
#pragma once

#include <netcdf.h>
#include <string_view>

namespace netcdf {

// The C functions this layer calls, each of the type netcdf.h declares.
struct cfunctions {
  decltype(&::nc_close) nc_close = nullptr;
  decltype(&::nc_copy_att) nc_copy_att = nullptr;
  decltype(&::nc_create) nc_create = nullptr;
  decltype(&::nc_def_dim) nc_def_dim = nullptr;
  decltype(&::nc_def_var) nc_def_var = nullptr;
  decltype(&::nc_def_var_chunking) nc_def_var_chunking = nullptr;
  decltype(&::nc_def_var_deflate) nc_def_var_deflate = nullptr;
  decltype(&::nc_def_var_fill) nc_def_var_fill = nullptr;
  decltype(&::nc_enddef) nc_enddef = nullptr;
  decltype(&::nc_free_string) nc_free_string = nullptr;
  decltype(&::nc_get_att_double) nc_get_att_double = nullptr;
  decltype(&::nc_get_att_string) nc_get_att_string = nullptr;
  decltype(&::nc_get_att_text) nc_get_att_text = nullptr;
  decltype(&::nc_get_var_double) nc_get_var_double = nullptr;
  decltype(&::nc_get_vara) nc_get_vara = nullptr;
  decltype(&::nc_inq_att) nc_inq_att = nullptr;
  decltype(&::nc_inq_attname) nc_inq_attname = nullptr;
  decltype(&::nc_inq_dim) nc_inq_dim = nullptr;
  decltype(&::nc_inq_dimid) nc_inq_dimid = nullptr;
  decltype(&::nc_inq_dimlen) nc_inq_dimlen = nullptr;
  decltype(&::nc_inq_dimname) nc_inq_dimname = nullptr;
  decltype(&::nc_inq_nvars) nc_inq_nvars = nullptr;
  decltype(&::nc_inq_type) nc_inq_type = nullptr;
  decltype(&::nc_inq_unlimdim) nc_inq_unlimdim = nullptr;
  decltype(&::nc_inq_unlimdims) nc_inq_unlimdims = nullptr;
  decltype(&::nc_inq_var) nc_inq_var = nullptr;
  decltype(&::nc_inq_var_chunking) nc_inq_var_chunking = nullptr;
  decltype(&::nc_inq_vardimid) nc_inq_vardimid = nullptr;
  decltype(&::nc_inq_varid) nc_inq_varid = nullptr;
  decltype(&::nc_inq_varname) nc_inq_varname = nullptr;
  decltype(&::nc_inq_varnatts) nc_inq_varnatts = nullptr;
  decltype(&::nc_inq_varndims) nc_inq_varndims = nullptr;
  decltype(&::nc_inq_vartype) nc_inq_vartype = nullptr;
  decltype(&::nc_open) nc_open = nullptr;
  decltype(&::nc_put_att_float) nc_put_att_float = nullptr;
  decltype(&::nc_put_att_text) nc_put_att_text = nullptr;
  decltype(&::nc_put_var_double) nc_put_var_double = nullptr;
  decltype(&::nc_put_var_float) nc_put_var_float = nullptr;
  decltype(&::nc_put_vara) nc_put_vara = nullptr;
  decltype(&::nc_put_vara_float) nc_put_vara_float = nullptr;
  decltype(&::nc_set_var_chunk_cache) nc_set_var_chunk_cache = nullptr;
  decltype(&::nc_strerror) nc_strerror = nullptr;
};

// Loads netCDF-C the first time it is asked for; throws the failure
// "file: netCDF-C cannot be loaded ...: the loader's reason" when the
// library, or a function of it, cannot be had. Every opening and creating
// of a file calls it first.
void loadclib(std::string_view file);

// The functions of the loaded library; only after loadclib succeeded, as
// every call on an open file is.
const cfunctions &clib();

} // namespace netcdf
