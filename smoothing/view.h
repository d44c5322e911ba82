// One-based views of the column-by-column tables the routines receive.
#pragma once

#include <cstddef>

namespace smoothing {

// A read-only table of `ld` rows stored column by column: z(i, j) is row i
// of column j, both counted from 1. Offsets are formed in std::ptrdiff_t,
// since a table of long columns can exceed the range of int.
struct table {
  const float *z;
  std::ptrdiff_t ld;

  const float &operator()(int i, int j) const { return *at(i, j); }

  // Where z(i, j) stands, also for a series of no months, whose start is
  // passed on but never read.
  const float *at(int i, int j) const {
    return z + ((static_cast<std::ptrdiff_t>(i) - 1) + (static_cast<std::ptrdiff_t>(j) - 1) * ld);
  }
};

// A list addressed v(k) from 1.
template <class T> struct list {
  T *v;

  T &operator()(int k) const { return v[static_cast<std::ptrdiff_t>(k) - 1]; }
};

} // namespace smoothing
