// For the tests and benchmarks of the record I/O: data edit descriptors and
// edit modes built in one call.
#pragma once

#include "recordio/format_parse.h"
#include "recordio/record.h"

namespace recordio_test {

// The descriptor op with the numbers given; the others absent.
inline recordio::fmtitem desc(recordio::fmtop op, int w = recordio::absent,
                             int d = recordio::absent, int e = recordio::absent) {
  recordio::fmtitem it{op};
  it.w = w;
  it.d = d;
  it.e = e;
  return it;
}

inline recordio::editmodes plus() { return {true, false, 0, false}; }
inline recordio::editmodes blankzero() { return {false, true, 0, false}; }
inline recordio::editmodes scale(int k) { return {false, false, k, false}; }

} // namespace recordio_test
