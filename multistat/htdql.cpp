// Eigenvalues and eigenvectors of a real symmetric matrix: Householder
// reduction to tridiagonal form (tred2) and the QL algorithm with shifts
// (tql2), in single precision, largest eigenvalue first.
#include <cmath>

#include "multistat/multistat.h"
#include "multistat/view.h"
#include "recordio/statements.h"

namespace multistat {

namespace {

// Sums of squares not above tol skip their Householder step.
constexpr float tol = 0x1p-100f;
// Relative precision of a float; scales the convergence bound.
constexpr float macheps = 0x1p-24f;
// QL iterations allowed per eigenvalue.
constexpr int maxit = 30;

using floatvec = vecview<float>;
using floatmat = matview<float>;

// The order-n matrix in z reduced to tridiagonal form: on exit d holds the
// diagonal, e(2..n) the sub-diagonal and z the product of the
// transformations.
void tridiagonalize(int n, floatvec d, floatvec e, floatmat z) {
  // Householder reduction to tridiagonal form. Row i of the lower triangle
  // keeps the Householder vector u, column i above the diagonal u/h.
  for (int i = n; i >= 2; --i) {
    int l = i - 2;
    float f = z(i, i - 1);
    float g = 0.0f;
    for (int k = 1; k <= l; ++k) g = g + z(i, k) * z(i, k);
    float h = g + f * f;
    if (!(g > tol)) {
      e(i) = f;
      h = 0.0f;
    } else {
      l = l + 1;
      g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
      e(i) = g;
      h = h - f * g;
      z(i, i - 1) = f - g;
      f = 0.0f;

      // Form p = A u / h in e and u' p in f.
      for (int j = 1; j <= l; ++j) {
        z(j, i) = z(i, j) / h;
        g = 0.0f;
        for (int k = 1; k <= j; ++k) g = g + z(j, k) * z(i, k);
        for (int k = j + 1; k <= l; ++k) g = g + z(k, j) * z(i, k);
        e(j) = g / h;
        f = f + g * z(j, i);
      }

      // Form q = p - hh u in e and reduce A = A - u q' - q u'.
      const float hh = f / (h + h);
      for (int j = 1; j <= l; ++j) {
        f = z(i, j);
        g = e(j) - hh * f;
        e(j) = g;
        for (int k = 1; k <= j; ++k) z(j, k) = (z(j, k) - f * e(k)) - g * z(i, k);
      }
    }
    d(i) = h;
  }
  d(1) = 0.0f;
  e(1) = 0.0f;

  // Accumulation of the transformations.
  for (int i = 1; i <= n; ++i) {
    const int l = i - 1;
    if (d(i) != 0.0f) {
      for (int j = 1; j <= l; ++j) {
        float g = 0.0f;
        for (int k = 1; k <= l; ++k) g = g + z(i, k) * z(k, j);
        for (int k = 1; k <= l; ++k) z(k, j) = z(k, j) - g * z(k, i);
      }
    }
    d(i) = z(i, i);
    z(i, i) = 1.0f;
    for (int j = 1; j <= l; ++j) {
      z(i, j) = 0.0f;
      z(j, i) = 0.0f;
    }
  }
}

// The eigenvalues of the tridiagonal matrix into d, each rotation applied
// to the columns of z as well. False as soon as an eigenvalue has not
// converged after maxit iterations.
bool qliterate(int n, floatvec d, floatvec e, floatmat z) {
  // QL iteration with shifts. c and s are the cosine and sine of the
  // current plane rotation.
  for (int i = 2; i <= n; ++i) e(i - 1) = e(i);
  float f = 0.0f;
  float b = 0.0f;
  e(n) = 0.0f;

  for (int l = 1; l <= n; ++l) {
    int j = 0;
    float h = macheps * (std::fabs(d(l)) + std::fabs(e(l)));
    if (h > b) b = h;

    // Look for a small sub-diagonal element. For finite input e(n) = 0 ends
    // the search; once a NaN has reached e(n) it stops at m = n all the same.
    int m = l;
    while (m < n && !(std::fabs(e(m)) <= b)) ++m;

    if (m != l) {
      do {
        if (j == maxit) return false;
        j = j + 1;

        // Form shift.
        float g = d(l);
        float p = (d(l + 1) - g) / (2.0f * e(l));
        float r = std::sqrt(p * p + 1.0f);
        if (p < 0.0f) {
          d(l) = e(l) / (p - r);
        } else {
          d(l) = e(l) / (p + r);
        }
        h = g - d(l);
        for (int i = l + 1; i <= n; ++i) d(i) = d(i) - h;
        f = f + h;

        // QL transformation.
        p = d(m);
        float c = 1.0f;
        float s = 0.0f;
        for (int i = m - 1; i >= l; --i) {
          g = c * e(i);
          h = c * p;
          if (std::fabs(e(i)) > std::fabs(p)) {
            c = p / e(i);
            r = std::sqrt(c * c + 1.0f);
            e(i + 1) = (s * e(i)) * r;
            s = 1.0f / r;
            c = c / r;
          } else {
            c = e(i) / p;
            r = std::sqrt(c * c + 1.0f);
            e(i + 1) = (s * p) * r;
            s = c / r;
            c = 1.0f / r;
          }
          p = c * d(i) - s * g;
          d(i + 1) = h + s * (c * g + s * d(i));

          // Apply the rotation to the eigenvectors.
          for (int k = 1; k <= n; ++k) {
            h = z(k, i + 1);
            z(k, i + 1) = s * z(k, i) + c * h;
            z(k, i) = c * z(k, i) - s * h;
          }
        }
        e(l) = s * p;
        d(l) = c * p;
      } while (std::fabs(e(l)) > b);
    }
    d(l) = d(l) + f;
  }
  return true;
}

// Sorts the eigenvalues in d, with their columns of z, largest first.
void sortdescending(int n, floatvec d, floatmat z) {
  // Order the eigenvalues largest first; among equal values the one at the
  // highest index comes first.
  for (int i = 1; i <= n - 1; ++i) {
    int k = i;
    float p = d(i);
    for (int j = i + 1; j <= n; ++j) {
      if (!(p > d(j))) {
        k = j;
        p = d(j);
      }
    }
    if (k != i) {
      d(k) = d(i);
      d(i) = p;
      for (int r = 1; r <= n; ++r) {
        const float t = z(r, i);
        z(r, i) = z(r, k);
        z(r, k) = t;
      }
    }
  }
}

} // namespace

void htdql(int &n, int nm, float *dp, float *ep, float *zp) {
  const vecview d{dp};
  const vecview e{ep};
  const matview z{zp, nm};

  if (n < 1) {
    d(1) = 0.0f;
    e(1) = 0.0f;
    return;
  }

  tridiagonalize(n, d, e, z);
  if (!qliterate(n, d, e, z)) {
    recordio::iowrite(
        6,
        "('0>>sbr htdql: eigenvector computation terminated',                                                               ' after 30 iterations')",
        {}, false);
    n = 0;
    return;
  }
  sortdescending(n, d, z);
}

} // namespace multistat
