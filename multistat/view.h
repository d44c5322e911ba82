// 1-based views of the caller's arrays, so that the routines index them as
// the algorithms are written: d(i) for a vector, z(i, j) for a matrix stored
// column by column with leading dimension ld.
#pragma once

#include <cstddef>

namespace multistat {

template <class T> struct vecview {
  T *v;

  T &operator()(std::ptrdiff_t i) const { return v[i - 1]; }
};

template <class T> struct matview {
  T *a;
  std::ptrdiff_t ld;

  T &operator()(std::ptrdiff_t i, std::ptrdiff_t j) const { return a[(i - 1) + (j - 1) * ld]; }
};

template <class T> vecview(T *) -> vecview<T>;
template <class T> matview(T *, std::ptrdiff_t) -> matview<T>;

} // namespace multistat
