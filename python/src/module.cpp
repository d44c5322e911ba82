// queens._queens: the smoothing library and the record I/O on numpy arrays.
// The arguments have been checked by the Python layer (queens/_arrays.py);
// here the shapes are checked again so that no call reads past an array.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "driver/overfull.h"
#include "driver/threads.h"
#include "python/src/gridblock.h"
#include "python/src/monthlyfiles.h"
#include "python/src/smoothpoints.h"

namespace py = pybind11;

namespace {

using floats = py::array_t<float, py::array::c_style>;

int checkedint(py::ssize_t n, const char *what) {
  if (n > std::numeric_limits<int>::max() - 1) {
    throw py::value_error(std::string(what) + ": too large for the smoothing's 32-bit counts");
  }
  return static_cast<int>(n);
}

// The threads a smoothing on this thread can have: as many of those asked
// as the system starts, with a RuntimeWarning when fewer. The OpenMP
// runtime ends the process when it cannot start a region's threads, and
// keeps those it started for this thread's later regions, so only a region
// larger than those before is tried first.
int startablethreads(int threads) {
  thread_local int started = 1;
  if (threads <= started) return threads;
  int error = 0;
  const int made = driver::startable(threads, error);
  if (made < threads) {
    const std::string text = "only " + std::to_string(made) + " of " + std::to_string(threads) +
                             " threads could be started (" + std::strerror(error) + "); using " +
                             std::to_string(made);
    if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
  }
  started = std::max(started, made);
  return made;
}

// Python runs its signal handlers on its main thread: a smoothing called
// there asks now and then, with the interpreter's lock taken for a moment,
// whether a handler raised (Ctrl-C's KeyboardInterrupt), and stops then.
// One called on another thread, a dask worker's, runs to its end.
pyqueens::interruptcheck interruptcheck() {
  const auto main = py::module_::import("threading").attr("main_thread")().attr("ident");
  if (main.cast<unsigned long>() != PyThread_get_thread_ident()) return {};
  return [] {
    py::gil_scoped_acquire python;
    return PyErr_CheckSignals() != 0;
  };
}

// The library's settings for the options of a call.
smoothing::settings settingsof(std::optional<float> spacing, bool wrap,
                               std::optional<float> missing, bool anomalies, int min_members) {
  smoothing::settings s;
  // A spacing that is given, as --spacing gives it, matches positions
  // within its tolerance; without one they match exactly at 0.5.
  if (spacing) {
    s.spacing = *spacing;
    s.tolerant = true;
  }
  s.wrap = wrap;
  s.missing = missing;
  s.anomalies = anomalies;
  s.min_members = min_members;
  return s;
}

// The program's words for an overfull neighbourhood of nn members, grid
// point ig at (x, y), from the arguments named by `what`.
[[noreturn]] void refuseoverfull(const char *what, std::int64_t ig, int nn, float x, float y,
                                 const smoothing::settings &s) {
  const driver::overfullwords words = driver::overfull(ig, x, y, nn, s);
  throw py::value_error(std::string(what) + ": " + words.where + " " + words.cause);
}

// `smoothing(threads, stop)` run without the interpreter's lock, on as
// many of `threads` as the system starts: an interrupt ends it with the
// exception that its handler raised. The arrays' pointers are taken before.
template <class Smoothing> pyqueens::overfull released(int threads, const Smoothing &smoothing) {
  const int usable = startablethreads(threads);
  const pyqueens::interruptcheck stop = interruptcheck();
  try {
    py::gil_scoped_release computing;
    return smoothing(usable, stop);
  } catch (const pyqueens::interrupted &) {
    throw py::error_already_set(); // the handler's exception
  }
}

py::object smooth(const floats &values, const floats &lon, const floats &lat, int iopt,
                  std::optional<float> spacing, bool wrap, std::optional<float> missing,
                  bool anomalies, int min_members, int threads, bool weights) {
  if (values.ndim() != 2 || lon.ndim() != 1 || lat.ndim() != 1 || lon.shape(0) != values.shape(0) ||
      lat.shape(0) != values.shape(0)) {
    throw py::value_error("values, lon, lat: shapes (points, months), (points,), (points,) needed");
  }
  const int npts = checkedint(values.shape(0), "values");
  const int nmon = checkedint(values.shape(1), "values");
  if (nmon % 12 != 0) throw py::value_error("values: the months are not whole years");
  const smoothing::settings s = settingsof(spacing, wrap, missing, anomalies, min_members);

  floats avg({values.shape(0), values.shape(1)});
  py::array_t<int> members;
  floats raw;
  floats normalized;
  pyqueens::pointweights w{nullptr, nullptr, nullptr};
  if (weights) {
    const std::vector<py::ssize_t> shape{values.shape(0), pyqueens::maxnbr};
    members = py::array_t<int>(shape);
    raw = floats(shape);
    normalized = floats(shape);
    w = {members.mutable_data(), raw.mutable_data(), normalized.mutable_data()};
  }
  const float *v = values.data();
  const float *x = lon.data();
  const float *y = lat.data();
  float *out = avg.mutable_data();
  const pyqueens::overfull over =
      released(threads, [&](int usable, const pyqueens::interruptcheck &stop) {
        return pyqueens::smoothpoints(v, npts, nmon, x, y, iopt, s, usable, out, w, stop);
      });
  if (over.ig != 0) {
    const auto p = static_cast<py::ssize_t>(over.ig - 1);
    refuseoverfull("lon, lat", over.ig, over.nn, lon.at(p), lat.at(p), s);
  }
  if (!weights) return avg;
  return py::make_tuple(avg, members, raw, normalized);
}

using indices = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// A (time, lat, lon) block of a grid, in any strides; see gridblock.h.
// rows and cols are the grid's own indices of the rows and columns picked,
// of a grid of nlon columns, for naming a grid point.
floats smoothblock(const py::array_t<float> &block, const indices &rowpick, const indices &colpick,
                   const indices &rowback, const indices &colback,
                   const std::optional<floats> &first, const floats &lat, const floats &lon,
                   const indices &rows, const indices &cols, std::int64_t nlon, int iopt,
                   std::optional<float> spacing, bool wrap, std::optional<float> missing,
                   bool anomalies, int min_members, int threads) {
  if (block.ndim() != 3) throw py::value_error("block: shape (time, lat, lon) needed");
  const std::int64_t nt = block.shape(0), ny = block.shape(1), nx = block.shape(2);
  const std::int64_t nrows = rowpick.size(), ncols = colpick.size();
  auto within = [](const indices &a, std::int64_t n) {
    const std::int64_t *v = a.data();
    return std::all_of(v, v + a.size(), [n](std::int64_t k) { return 0 <= k && k < n; });
  };
  if (rowback.size() != ny || colback.size() != nx || lat.size() != nrows || lon.size() != ncols ||
      !within(rowpick, ny) || !within(colpick, nx) || !within(rowback, nrows) ||
      !within(colback, ncols) || rows.size() != nrows || cols.size() != ncols ||
      (first && first->size() != nt) || nt % 12 != 0) {
    throw py::value_error("block: the rows, columns and coordinates do not fit it");
  }
  checkedint(nrows * ncols + 1, "block");
  checkedint(nt, "block");
  constexpr auto size = static_cast<py::ssize_t>(sizeof(float));
  for (py::ssize_t k = 0; k < 3; ++k) {
    if (block.strides(k) % size != 0)
      throw py::value_error("block: strides of whole floats needed");
  }
  const pyqueens::gridview view{
      block.data(),           nt, ny, nx, block.strides(0) / size, block.strides(1) / size,
      block.strides(2) / size};
  const pyqueens::gridorder order{rowpick.data(), colpick.data(), nrows,
                                  ncols,          rowback.data(), colback.data()};
  const smoothing::settings s = settingsof(spacing, wrap, missing, anomalies, min_members);
  floats out({nt, ny, nx});
  const float *series = first ? first->data() : nullptr;
  const float *y = lat.data();
  const float *x = lon.data();
  float *o = out.mutable_data();
  const pyqueens::overfull over =
      released(threads, [&](int usable, const pyqueens::interruptcheck &stop) {
        return pyqueens::smoothblock(view, order, series, y, x, iopt, s, usable, o, stop);
      });
  if (over.ig != 0) {
    // Its place in the block's table, the grid's rows and columns after the
    // first grid point, and its number in the whole grid.
    const std::int64_t p = over.ig - 1 - (first ? 1 : 0);
    const std::int64_t i = p / ncols, c = p % ncols;
    refuseoverfull("da", rows.at(i) * nlon + cols.at(c) + 1, over.nn, lon.at(c), lat.at(i), s);
  }
  return out;
}

// The threads QUEENS_THREADS asks for, the program's rule: 0 when unset,
// -1 when not a positive integer.
int threads_of(std::optional<std::string> value) {
  return driver::threads_of(value ? value->c_str() : nullptr);
}

py::tuple readcoords(const std::string &name) {
  pyqueens::coordinates c;
  {
    py::gil_scoped_release reading;
    c = pyqueens::readcoords(name);
  }
  floats lon(static_cast<py::ssize_t>(c.lon.size()));
  floats lat(static_cast<py::ssize_t>(c.lat.size()));
  std::copy(c.lon.begin(), c.lon.end(), lon.mutable_data());
  std::copy(c.lat.begin(), c.lat.end(), lat.mutable_data());
  return py::make_tuple(lon, lat);
}

py::tuple readmonthly(const std::string &name, std::int64_t npts, const std::string &fmt,
                      std::int32_t firstyear, std::int32_t lastyear) {
  pyqueens::monthlyblocks m;
  {
    py::gil_scoped_release reading;
    m = pyqueens::readmonthly(name, npts, fmt, firstyear, lastyear);
  }
  const auto nmon = static_cast<py::ssize_t>((std::int64_t{lastyear} - firstyear + 1) * 12);
  floats values({static_cast<py::ssize_t>(npts), nmon});
  std::copy(m.values.begin(), m.values.end(), values.mutable_data());
  py::list headers;
  for (const std::string &h : m.headers) {
    // A header line is text of any bytes: undecodable ones are kept as
    // surrogates, so that writing it gives them back.
    headers.append(py::reinterpret_steal<py::object>(
        PyUnicode_DecodeUTF8(h.data(), static_cast<py::ssize_t>(h.size()), "surrogateescape")));
  }
  py::object note = py::none();
  if (m.years.count > 0) note = py::make_tuple(m.years.count, m.years.first);
  return py::make_tuple(headers, values, note);
}

void writecoords(const std::string &name, const floats &lon, const floats &lat) {
  if (lon.ndim() != 1 || lat.ndim() != 1 || lon.shape(0) != lat.shape(0)) {
    throw py::value_error("lon, lat: two arrays of the same length needed");
  }
  const float *x = lon.data();
  const float *y = lat.data();
  py::gil_scoped_release writing;
  pyqueens::writecoords(name, x, y, lon.shape(0));
}

void writemonthly(const std::string &name, const std::vector<std::string> &headers,
                  const floats &values, const std::string &fmt, std::int32_t firstyear) {
  if (values.ndim() != 2 || values.shape(0) != static_cast<py::ssize_t>(headers.size()) ||
      values.shape(1) % 12 != 0) {
    throw py::value_error("values: shape (points, months) of whole years needed");
  }
  const float *v = values.data();
  py::gil_scoped_release writing;
  pyqueens::writemonthly(name, headers, v, values.shape(1), fmt, firstyear);
}

} // namespace

PYBIND11_MODULE(_queens, m) {
  m.doc() = "The queens smoothing library and record I/O (use the package queens)";
  m.attr("maxnbr") = pyqueens::maxnbr;
  m.attr("maxthreads") = driver::maxthreads;
  m.def("smooth", &smooth, py::arg("values"), py::arg("lon"), py::arg("lat"), py::arg("iopt"),
        py::arg("spacing"), py::arg("wrap"), py::arg("missing"), py::arg("anomalies"),
        py::arg("min_members"), py::arg("threads"), py::arg("weights"));
  m.def("smooth_block", &smoothblock, py::arg("block"), py::arg("rowpick"), py::arg("colpick"),
        py::arg("rowback"), py::arg("colback"), py::arg("first"), py::arg("lat"), py::arg("lon"),
        py::arg("rows"), py::arg("cols"), py::arg("nlon"), py::arg("iopt"), py::arg("spacing"),
        py::arg("wrap"), py::arg("missing"), py::arg("anomalies"), py::arg("min_members"),
        py::arg("threads"));
  m.def("threads_of", &threads_of, py::arg("value"));
  m.def("read_coords", &readcoords, py::arg("name"));
  m.def("read_monthly", &readmonthly, py::arg("name"), py::arg("npts"), py::arg("fmt"),
        py::arg("first_year"), py::arg("last_year"));
  m.def("write_coords", &writecoords, py::arg("name"), py::arg("lon"), py::arg("lat"));
  m.def("write_monthly", &writemonthly, py::arg("name"), py::arg("headers"), py::arg("values"),
        py::arg("fmt"), py::arg("first_year"));
  m.def("format_fault", &pyqueens::formatfault, py::arg("fmt"));

  // A file that fails is an OSError: with the system's error number when it
  // has one, so that FileNotFoundError and its kin are raised as usual. The
  // message names the file already.
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const pyqueens::filefailure &e) {
      // A file's name may hold any bytes: those that are no UTF-8 are shown escaped.
      const std::string_view text = e.what();
      const auto message = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
          text.data(), static_cast<py::ssize_t>(text.size()), "backslashreplace"));
      const py::object oserror = py::module_::import("builtins").attr("OSError");
      const py::object error = e.errnum != 0 ? oserror(e.errnum, message) : oserror(message);
      PyErr_SetObject(PyExc_OSError, error.ptr());
    }
  });
}
