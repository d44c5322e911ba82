// Multivariate statistics: symmetric eigen decomposition, principal
// components and descriptive statistics, in single precision.
#pragma once

namespace multistat {

// Mean and sample standard deviation (divisor n - 1) of one series.
// x      in   n values.
// n      in   number of values.
// xmean  out  the mean.
// sd     out  the standard deviation; NaN for n = 1, -0.0 for n = 0.
void mnsd(const float *x, int n, float &xmean, float &sd);

} // namespace multistat
