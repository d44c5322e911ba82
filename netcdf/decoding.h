// Turning a variable's stored values into single-precision monthly values
// as the CF conventions read them, missing ones marked by one code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace netcdf {

class ncfile;

// netCDF's default fill value of a float variable.
constexpr float defaultfloatfill = 9.9692099683868690e+36f;

// What marks a stored value as missing and how a present one is unpacked.
// Stored values are compared in the stored type, before unpacking.
struct decoding {
  int type = 0;                   // the stored type: NC_BYTE, NC_UBYTE, NC_SHORT, ... NC_DOUBLE
  double fill = 0.0;              // _FillValue, else the default fill of the type
  std::vector<double> missing;    // missing_value's values, in the stored type
  std::optional<double> validmin; // values below it are missing
  std::optional<double> validmax; // values above it are missing
  bool rangeunpacked = false;     // the valid range is of unpacked values
  bool packed = false;            // stored x scale + offset, in double precision
  double scale = 1.0;
  double offset = 0.0;
};

// The types whose values can be read: bytes, shorts, ints (signed or not),
// float and double.
bool readabletype(int type);

// The bytes of one value of a netCDF type other than string: 1, 2, 4 or 8.
std::size_t typesize(int type);

// The decoding of variable `varid` of `f`, from its attributes. Throws a
// failure for an attribute that cannot serve (a scale_factor of two values).
decoding decodingof(const ncfile &f, int varid, int type);

// The single-precision fill value of an output made from this input: the
// input's _FillValue for floating-point data when it is a finite float,
// otherwise netCDF's default fill of float.
float outputfill(const ncfile &f, int varid, int type);

// Decodes n stored values of type T: each present value is unpacked and
// rounded once to single precision; a missing one, or one equal to
// `alsomissing` when given, becomes v. Returns how many were missing.
template <class T>
std::size_t decode(const decoding &d, const T *stored, std::size_t n, float *out,
                   std::ptrdiff_t step, float v, std::optional<float> alsomissing);

} // namespace netcdf
