// The owner of an open netCDF file and the one way its calls fail: every
// status is checked at once and turned into a message naming the file and
// the variable, with netCDF-C's own text.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace netcdf {

// A netCDF call that failed, or a file that does not hold what a run needs.
// what() is one line: "FILE, variable NAME: WHAT: netCDF-C's message".
struct failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A call that the system refused (netCDF-C's positive statuses are the
// system's error numbers): what() is "WHERE: DOING: the system's text".
struct systemfailure : failure {
  systemfailure(std::string_view where, std::string_view doing, int err);
  std::string where; // "FILE[, variable NAME]"
  std::string doing; // "cannot open it"
  int err = 0;       // the system's error number
};

// Throws a failure "file[, variable var]: what".
[[noreturn]] void fail(std::string_view file, std::string_view var, std::string_view what);

// Throws a failure "file[, variable var]: what: the system's text for err",
// as a systemfailure.
[[noreturn]] void systemfail(std::string_view file, std::string_view var, std::string_view what,
                             int err);

// Throws a failure "file[, variable var]: what: nc_strerror(status)"
// unless status is NC_NOERR; a systemfailure when the system refused the call.
void check(int status, std::string_view file, std::string_view var, std::string_view what);

// Empty when netCDF-C, which is loaded when a file is first opened or
// created, can be loaded; else the loader's reason.
std::string librarymissing();

// An open netCDF file, closed once: by close(), which reports a failure, or
// when the owner goes, which cannot.
class ncfile {
public:
  ncfile() = default;
  ncfile(ncfile &&other) noexcept;
  ncfile &operator=(ncfile &&other) noexcept;
  ncfile(const ncfile &) = delete;
  ncfile &operator=(const ncfile &) = delete;
  ~ncfile();

  // Opens `path` for reading.
  static ncfile open(const std::string &path);
  // Creates `path` (which may stand, empty) as netCDF-4, replacing what it
  // holds; its messages name it `shown`.
  static ncfile create(const std::string &path, const std::string &shown);

  int id() const { return ncid; }
  const std::string &path() const { return name; }
  bool isopen() const { return ncid >= 0; }

  // Closes the file, writing out what it holds; throws what the close met.
  void close();

  // The calls on this file: check() with this file's name.
  void check(int status, std::string_view var, std::string_view what) const {
    netcdf::check(status, name, var, what);
  }

  // The id of the variable `var`; -1 when there is none.
  int varid(const std::string &var) const;
  // The name of variable `varid` (NC_GLOBAL: empty).
  std::string varname(int varid) const;

  // A text attribute of `varid` (NC_GLOBAL for the file's), without the
  // NULs and blanks that end it; nothing when it is absent or not text.
  std::optional<std::string> text(int varid, const char *att) const;
  // A numeric attribute's values as doubles, and its type; nothing when it
  // is absent or not numeric.
  struct numbers {
    int type = 0;
    std::vector<double> values;
  };
  std::optional<numbers> number(int varid, const char *att) const;

private:
  int ncid = -1;
  std::string name;
};

} // namespace netcdf
