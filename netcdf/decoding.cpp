// The CF reading of stored values: fill, missing_value, NaN, the valid
// range, then scale_factor and add_offset.
#include "netcdf/decoding.h"

#include <cmath>
#include <limits>
#include <netcdf.h>

#include "netcdf/ncfile.h"

namespace netcdf {

namespace {

// Given as a double because decode compares in double, which holds each value of these types
// exactly.
double defaultfill(int type) {
  switch (type) {
  case NC_BYTE: return NC_FILL_BYTE;
  case NC_UBYTE: return NC_FILL_UBYTE;
  case NC_SHORT: return NC_FILL_SHORT;
  case NC_USHORT: return NC_FILL_USHORT;
  case NC_INT: return NC_FILL_INT;
  case NC_UINT: return NC_FILL_UINT;
  case NC_FLOAT: return static_cast<double>(NC_FILL_FLOAT);
  default: return NC_FILL_DOUBLE;
  }
}

// An attribute value as the stored type holds it: a float attribute of a
// double variable is compared as the double it is; a double one of a float
// variable as the float nearest it, and of an integer variable only when it
// is an integer.
std::optional<double> asstored(double v, int type) {
  // A double attribute of -999.9 becomes about -999.900024, the same value a stored float widens
  // to in decode; left as it was, it would equal no stored float.
  if (type == NC_FLOAT) return static_cast<double>(static_cast<float>(v));
  if (type == NC_DOUBLE) return v;
  // A fraction or NaN equals no stored integer, so it is dropped. The type's range is not checked:
  // 300 for a byte variable is returned and simply never matches.
  if (std::isnan(v) || v != std::trunc(v)) return std::nullopt;
  return v;
}

// The order matters: decodingof takes the first entry as the scale and the other as the offset.
const char *const packing[] = {"scale_factor", "add_offset"};

template <class T> bool isnan_(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    return std::isnan(v);
  } else {
    (void)v;
    return false;
  }
}

} // namespace

// True for the types that decode is instantiated for at the end; characters, strings and 64-bit
// integers are refused.
bool readabletype(int type) {
  switch (type) {
  case NC_BYTE:
  case NC_UBYTE:
  case NC_SHORT:
  case NC_USHORT:
  case NC_INT:
  case NC_UINT:
  case NC_FLOAT:
  case NC_DOUBLE: return true;
  default: return false;
  }
}

// Covers more types than readabletype, as classicheaderof also sizes attributes with it. An
// unknown type code counts as 4 bytes and does not fail.
std::size_t typesize(int type) {
  switch (type) {
  case NC_BYTE:
  case NC_CHAR:
  case NC_UBYTE: return 1;
  case NC_SHORT:
  case NC_USHORT: return 2;
  case NC_DOUBLE:
  case NC_INT64:
  case NC_UINT64: return 8;
  default: return 4;
  }
}

decoding decodingof(const ncfile &f, int varid, int type) {
  decoding d;
  d.type = type;
  const std::string var = f.varname(varid);
  // The default stands unless _FillValue can be held in the stored type: 0.5 on a short variable
  // leaves it in place.
  d.fill = defaultfill(type);
  if (auto fill = f.number(varid, "_FillValue")) {
    if (fill->values.size() != 1) fail(f.path(), var, "its _FillValue is not one value");
    if (auto v = asstored(fill->values[0], type)) d.fill = *v;
  }
  if (auto missing = f.number(varid, "missing_value")) {
    for (double v : missing->values) {
      if (auto s = asstored(v, type)) d.missing.push_back(*s);
    }
  }
  // With both attributes present this ends as the type of add_offset, read last. Either one alone
  // makes the variable packed, the other keeping its neutral 1 or 0.
  int scaletype = 0;
  for (const char *att : packing) {
    auto n = f.number(varid, att);
    if (!n) continue;
    if (n->values.size() != 1) fail(f.path(), var, std::string("its ") + att + " is not one value");
    d.packed = true;
    scaletype = n->type;
    (att == packing[0] ? d.scale : d.offset) = n->values[0];
  }
  // A valid range in the type of scale_factor, not the stored one, is of
  // unpacked values.
  auto range = f.number(varid, "valid_range");
  auto vmin = f.number(varid, "valid_min");
  auto vmax = f.number(varid, "valid_max");
  int rangetype = 0;
  // valid_range wins: valid_min and valid_max count only in its absence, and may then bound one
  // side alone.
  if (range) {
    if (range->values.size() != 2) fail(f.path(), var, "its valid_range is not two values");
    d.validmin = range->values[0];
    d.validmax = range->values[1];
    rangetype = range->type;
  } else {
    if (vmin) {
      d.validmin = vmin->values[0];
      rangetype = vmin->type;
    }
    if (vmax) {
      d.validmax = vmax->values[0];
      rangetype = vmax->type;
    }
  }
  // Take a stored short 2000 with a float scale_factor of 0.01. A float valid_max of 50 is
  // compared with the unpacked 20; a short valid_max of 5000 is compared with 2000 itself. A range
  // type that matches neither is also held against stored values.
  d.rangeunpacked = d.packed && rangetype != 0 && rangetype == scaletype && rangetype != type;
  return d;
}

float outputfill(const ncfile &f, int varid, int type) {
  if (type == NC_FLOAT || type == NC_DOUBLE) {
    if (auto fill = f.number(varid, "_FillValue"); fill && fill->values.size() == 1) {
      // A double fill such as 1e300 is not finite as a float, so it falls through to the default,
      // as NaN does. A wrong number of values does so too, where decodingof throws.
      const float v = static_cast<float>(fill->values[0]);
      if (std::isfinite(v)) return v;
    }
  }
  return defaultfloatfill;
}

// T must be the C type of d.type, which is not checked here. Value k goes to out[k * step], so a
// step above 1 leaves the places between untouched.
template <class T>
std::size_t decode(const decoding &d, const T *stored, std::size_t n, float *out,
                   std::ptrdiff_t step, float v, std::optional<float> alsomissing) {
  std::size_t missing = 0;
  const bool hasmin = d.validmin.has_value();
  const bool hasmax = d.validmax.has_value();
  const double lo = hasmin ? *d.validmin : 0.0;
  const double hi = hasmax ? *d.validmax : 0.0;
  for (std::size_t k = 0; k < n; ++k, out += step) {
    const T raw = stored[k];
    const auto r = static_cast<double>(raw);
    // NaN needs its own test, since it equals nothing, not even a NaN fill.
    bool gone = isnan_(raw) || r == d.fill;
    for (double m : d.missing) gone = gone || r == m;
    const double unpacked = d.packed ? r * d.scale + d.offset : r;
    // The bounds themselves are valid; only values beyond them are missing.
    if (!gone && (hasmin || hasmax)) {
      const double x = d.rangeunpacked ? unpacked : r;
      gone = (hasmin && x < lo) || (hasmax && x > hi);
    }
    float value = 0.0f;
    // An unpacked float is passed on as stored; other values are narrowed once, from the double
    // result.
    if constexpr (std::is_same_v<T, float>) {
      value = d.packed ? static_cast<float>(unpacked) : raw;
    } else {
      value = static_cast<float>(unpacked);
    }
    // Compared after rounding, so a double that only becomes equal to the marker in single
    // precision also counts as missing.
    if (!gone && alsomissing && value == *alsomissing) gone = true;
    if (gone) {
      value = v;
      ++missing;
    }
    *out = value;
  }
  return missing;
}

// The template's body is visible only here, so callers can link to just these types. Another one
// needs a line here and a case in readabletype, defaultfill and, unless it has 4 bytes, typesize.
template std::size_t decode(const decoding &, const signed char *, std::size_t, float *,
                            std::ptrdiff_t, float, std::optional<float>);
template std::size_t decode(const decoding &, const unsigned char *, std::size_t, float *,
                            std::ptrdiff_t, float, std::optional<float>);
template std::size_t decode(const decoding &, const short *, std::size_t, float *, std::ptrdiff_t,
                            float, std::optional<float>);
template std::size_t decode(const decoding &, const unsigned short *, std::size_t, float *,
                            std::ptrdiff_t, float, std::optional<float>);
template std::size_t decode(const decoding &, const int *, std::size_t, float *, std::ptrdiff_t,
                            float, std::optional<float>);
template std::size_t decode(const decoding &, const unsigned int *, std::size_t, float *,
                            std::ptrdiff_t, float, std::optional<float>);
template std::size_t decode(const decoding &, const float *, std::size_t, float *, std::ptrdiff_t,
                            float, std::optional<float>);
template std::size_t decode(const decoding &, const double *, std::size_t, float *, std::ptrdiff_t,
                            float, std::optional<float>);

} // namespace netcdf
