// The one store that holds everything the program knows during a run.
#pragma once

#include <cstddef>
#include <vector>

namespace driver {

// The store is sized from the input: as many grid points as the coordinate
// file holds and as many years as the span asks. Only the neighbour list has
// a fixed capacity.
constexpr int maxnbr = 9;
constexpr int headerlen = 100;
constexpr int namelen = 50;
constexpr int fmtlen = 30;

struct gridstore {
  char fname[namelen];        // input file name, as typed
  int npts = 0;               // grid points read from the coordinate file
  int ptcap = 0;              // rows of coord, columns of mdata, entries of header
  std::vector<float> coord;   // ptcap x 2, column by column
  int iyr1 = 0;               // first year
  int iyr2 = 0;               // last year
  int nmon = 0;               // months per series: 12 x (iyr2 - iyr1 + 1)
  int yrcap = 0;              // the column length of mdata is 12 x yrcap
  char fmt[fmtlen];           // record format of the monthly data, as typed
  std::vector<char> header;   // ptcap header lines of headerlen characters
  float buf[12] = {};         // the monthly values of the record just read
  std::vector<float> mdata;   // 12 yrcap x ptcap, column by column
  char outname[namelen];      // output file name, as typed
  int iopt = 0;               // weighting option
  int nn = 0;                 // members of the current neighbourhood
  int nbr[maxnbr] = {};       // their grid indices, ascending
  std::vector<float> avg;     // the smoothed series of the current grid point
};

// Header line ig (counted from 1).
inline char *header(gridstore &g, int ig) {
  return g.header.data() + static_cast<std::ptrdiff_t>(ig - 1) * headerlen;
}

// Gives coord and header room for npts grid points. Throws std::bad_alloc.
void size_points(gridstore &g, const std::vector<float> &x, const std::vector<float> &y);

// Gives mdata and avg room for nmon months of every grid point. Throws
// std::bad_alloc, also when the span cannot be indexed.
void size_months(gridstore &g);

} // namespace driver
