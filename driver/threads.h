// The number of threads a run works with.
#pragma once

namespace driver {

// The most threads a run starts, whatever QUEENS_THREADS asks.
constexpr int maxthreads = 1024;

// The threads a QUEENS_THREADS value asks for: a decimal number of 1 or
// more (above maxthreads, maxthreads); 0 for nullptr (the variable unset);
// -1 for anything else (empty, a sign, zero, blanks, other characters).
int threads_of(const char *value);

// The threads of this run, decided at the first call: QUEENS_THREADS, else
// as many as the process may use cores, as its CPU affinity says. A value
// that is not a positive integer gets a one-line warning on standard error
// and the default.
int runthreads();

} // namespace driver
