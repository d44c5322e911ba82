// Pearson correlation of two series, with the least-squares line of y on x.
#pragma once

namespace smoothing {

// x, y  in   n values each, read from consecutive storage.
// n     in   number of values.
// r     out  correlation coefficient of x and y.
// a     out  intercept of the least-squares line of y on x.
// b     out  slope of that line.
// Degenerate input (n < 2, a constant series) gives the IEEE results, NaN
// as a rule; nothing is guarded.
void pearsn(const float *x, const float *y, int n, float &r, float &a, float &b);

// pearsn of each of the nx series x[l], l = 0 to nx - 1, with the one series
// y: r[l], a[l] and b[l] are, bit for bit, what pearsn(x[l], y, n, ...)
// gives. The series' passes run side by side.
void pearsn_many(const float *const *x, int nx, const float *y, int n, float *r, float *a,
                 float *b);

// The functions below take scratch space of about n values where they need
// it, and throw std::bad_alloc when there is none.

// The same over the months i = 1 to n at which neither x(i) nor y(i) equals
// missing (exact single-precision equality): pearsn of the kept values in
// ascending order, with N the number of them. Fewer than two kept months, or
// a series constant over them, give NaN as pearsn does.
void pearsn_missing(const float *x, const float *y, int n, float missing, float &r, float &a,
                    float &b);

// Months in a year: the values of a series 12 months apart are those of
// one calendar month.
constexpr int calendarmonths = 12;

// x    in   n values of consecutive months.
// out  out  out(i) = x(i) - c(m), m the calendar month of x(i), where
//           c(m) = s / N(m): s <- x(k) + s over the values of calendar month
//           m in ascending order from 0.0, N(m) their count as a single
//           precision real. Which calendar month x(1) is does not matter:
//           the values of one calendar month are those 12 months apart.
//           out may be x.
void monthanomalies(const float *x, int n, float *out);

// pearsn of the anomalies of x and y: each series with its calendar months'
// means over the n months taken out (monthanomalies), then pearsn on the
// results unchanged.
void pearsn_anomalies(const float *x, const float *y, int n, float &r, float &a, float &b);

// The same over the months that pearsn_missing keeps, those at which
// neither x(i) nor y(i) equals missing: the means of the calendar months
// are taken over those months of each series, each kept value becomes its
// anomaly, and pearsn runs on the kept anomalies in ascending order.
void pearsn_anomalies_missing(const float *x, const float *y, int n, float missing, float &r,
                              float &a, float &b);

} // namespace smoothing
