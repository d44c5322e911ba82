// The one store that holds everything the program knows during a run.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace driver {

// The store is sized from the input: as many grid points as the coordinate
// file holds and as many years as the span asks. Only the neighbour list has
// a fixed capacity.
constexpr int maxnbr = 9;
constexpr int headerlen = 100;
// File names are kept whole up to the system's limit on a path: a name cut
// short could name another file, while one this long cannot be opened.
constexpr int namelen = PATH_MAX;
constexpr int fmtlen = 30;

// Bytes on pages that the system hands out zeroed and that are first
// touched when a record is stored in them: a store sized from a year span
// far larger than the data costs only what the data fill.
class zeroedbytes {
public:
  zeroedbytes() = default;
  zeroedbytes(const zeroedbytes &) = delete;
  zeroedbytes &operator=(const zeroedbytes &) = delete;
  ~zeroedbytes();

  // Gives room for n zero bytes in place of what was held. Throws std::bad_alloc.
  void reserve(std::size_t n);
  // Gives the pages of part k of `parts` back to the system: they hold
  // zeros again.
  void giveback(int k, int parts);
  // Maps the pages of bytes from..to - 1 (up to the end) at once, ahead of
  // their first writes, which then fault on none of them; where the system
  // cannot, they fault as before.
  void populate(std::size_t from, std::size_t to);
  void *data() { return bytes; }
  const void *data() const { return bytes; }
  std::size_t size() const { return count; }

private:
  void *bytes = nullptr;
  std::size_t count = 0;
};

// Zero-filled values of T on such pages.
template <class T> class zeroed {
public:
  // Gives room for n zeros in place of what was held. Throws std::bad_alloc.
  void reserve(std::size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    pages.reserve(n * sizeof(T));
  }
  T *data() { return static_cast<T *>(pages.data()); }
  const T *data() const { return static_cast<const T *>(pages.data()); }
  std::size_t size() const { return pages.size() / sizeof(T); }
  void giveback(int k, int parts) { pages.giveback(k, parts); }
  // Maps the pages of values from..to - 1 (up to the end) ahead of their
  // first writes.
  void populate(std::size_t from, std::size_t to) {
    if (from < size()) pages.populate(from * sizeof(T), std::min(to, size()) * sizeof(T));
  }

private:
  zeroedbytes pages;
};

struct gridstore {
  char fname[namelen];        // input file name, as typed
  int npts = 0;               // grid points read from the coordinate file
  int ptcap = 0;              // rows of coord, columns of mdata, entries of header
  std::vector<float> coord;   // ptcap x 2, column by column
  int iyr1 = 0;               // first year
  int iyr2 = 0;               // last year
  int nmon = 0;               // months per series: 12 x (iyr2 - iyr1 + 1), in 32 bits
  int yrcap = 0;              // the column length of mdata is 12 x yrcap, at least nmon
  char fmt[fmtlen];           // record format of the monthly data, as typed
  zeroed<char> header;        // ptcap header lines of headerlen characters, each set when read
  zeroed<float> mdata;        // 12 yrcap x ptcap, column by column
  char outname[namelen];      // output file name, as typed
  int iopt = 0;               // weighting option
};

// Header line ig (counted from 1).
inline char *header(gridstore &g, int ig) {
  return g.header.data() + static_cast<std::ptrdiff_t>(ig - 1) * headerlen;
}
inline const char *header(const gridstore &g, int ig) {
  return g.header.data() + static_cast<std::ptrdiff_t>(ig - 1) * headerlen;
}

// Gives coord and header room for npts grid points. Throws std::bad_alloc.
void size_points(gridstore &g, const std::vector<float> &x, const std::vector<float> &y);

// Gives mdata room for nmon months of every grid point (none when nmon <=
// 0). Throws std::bad_alloc, also when the store cannot be indexed.
void size_months(gridstore &g);

// Year records in a block of nmon months: whole years only, none when nmon <= 0.
inline int yearrecords(int nmon) { return nmon > 0 ? nmon / 12 : 0; }

} // namespace driver
