// Multivariate statistics: symmetric eigen decomposition, principal
// components and descriptive statistics, in single precision.
//
// Matrices are stored column by column and indexed from 1 below: a(i, j) is
// row i, column j of an array whose columns are lda (nm, ldx, ldc) floats
// apart; vectors hold their first element at the pointer. Every operation is
// rounded to float in a fixed order, so results are reproducible bit for
// bit. Nothing is guarded: degenerate input gives the IEEE results (NaN,
// infinity), which flow into the outputs.
#pragma once

namespace multistat {

// Eigenvalues and eigenvectors of a real symmetric matrix: Householder
// reduction to tridiagonal form, then the QL algorithm with shifts.
// n   in,out  on entry the order of the matrix; unchanged on success, 0 when
//             an eigenvalue has not converged after 30 iterations (a message
//             then goes to unit 6 and d, e, z hold intermediate values).
//             For n < 1 nothing is computed and d(1) = e(1) = 0.
// nm  in      rows of z as the caller declared it, at least n.
// d   out     max(n, 1) values: the eigenvalues, largest first.
// e   work    max(n, 1) values; no meaning on exit.
// z   in,out  nm x n. On entry the matrix in its lower triangle with the
//             diagonal (z(i, j), j <= i <= n); the upper triangle is ignored
//             and used as work space. On exit column k holds the unit
//             eigenvector of d(k). Rows n+1 to nm are neither read nor written.
void htdql(int &n, int nm, float *d, float *e, float *z);

// Principal components of a symmetric matrix (as a rule a covariance or
// correlation matrix) through htdql, with the eigenvectors' signs normalised
// by gmas and, on request, a report of the components and the eigenvectors.
// z       in,out  nm x n: the matrix on entry, as for htdql; on exit column
//                 k holds the sign-normalised eigenvector of d(k).
// d       out     max(n, 1) values: the eigenvalues, largest first.
// e       work    max(n, 1) values.
// n       in,out  the order of the matrix; 0 on exit when htdql failed.
// nm      in      rows of z, at least n.
// iprint  in      > 0 writes the report, otherwise nothing is written.
// iunit   in      unit of the report, connected for formatted sequential
//                 output (6 is standard output).
void pca(float *z, float *d, float *e, int &n, int nm, int iprint, int iunit);

// Turns columns 1 to n of a so that in each the squares of the non-negative
// elements (-0.0 included) weigh at least as much as those of the negative
// ones; a column where they weigh less is negated, sign bits of zeros too.
// a    in,out  lda x n matrix; rows 1 to m of columns 1 to n are treated,
//              rows m+1 to lda are neither read nor written.
// m    in      rows treated; nothing happens for m < 1.
// n    in      columns treated; nothing happens for n < 1.
// lda  in      rows of a as the caller declared it.
void gmas(float *a, int m, int n, int lda);

// Means, standard deviations (divisor n) and correlation matrix of the m
// columns of a data matrix, in one pass over the observations.
// x     in,out  ldx x m: observation i of variable j in x(i, j), rows 1 to
//               n. On exit unchanged for istd = 0, standardised
//               ((x - xbar) / sd) for istd = 2, centred (x - xbar) for any
//               other value. Rows n+1 to ldx are neither read nor written.
// n     in      number of observations.
// m     in      number of variables.
// xbar  out     m column means.
// sd    out     m column standard deviations, divisor n.
// corr  out     ldc x m: corr(k, j) the correlation of variables k and j,
//               both triangles, exactly symmetric; the diagonal may differ
//               from 1 in the last bit. Rows m+1 to ldc are not touched.
// istd  in      0 leaves x as it came, 2 standardises it, others centre it.
// ldx   in      rows of x, at least n.
// ldc   in      rows of corr, at least m.
void cross(float *x, int n, int m, float *xbar, float *sd, float *corr, int istd, int ldx, int ldc);

// Mean and sample standard deviation (divisor n - 1) of one series, in two
// passes.
// x      in   n values.
// n      in   number of values.
// xmean  out  the mean; NaN for n = 0.
// sd     out  the standard deviation; NaN for n = 1, -0.0 for n = 0.
void mnsd(const float *x, int n, float &xmean, float &sd);

} // namespace multistat
