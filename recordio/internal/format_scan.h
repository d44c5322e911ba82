// Walking a parsed format while a statement transfers its items.
#pragma once

#include "recordio/format_parse.h"
#include "recordio/internal/record_edit.h"
#include "recordio/item.h"

namespace recordio {

// Groups may nest this deep inside the outer parentheses.
constexpr int max_group_depth = 20;

// Position and control items the scan may run in a row without handing out a
// data descriptor; a format that asks for more (say nested repeats of 1x) is
// "Error in format string" rather than a run that never ends.
constexpr long max_control_run = 1L << 24;

struct fmtgroup {
  int start; // index of the group item
  int left;  // repeats still to run after the current pass
};

// fmtstart sets every member but the groups, which are written as they open.
struct fmtscan {
  const fmtprog *prog = nullptr;
  int pc = 0;          // the next item to look at
  int repeats = 0;     // further items that take the descriptor last handed out
  int slashes = 0;     // record ends still owed by the "/" being run
  int depth = 0;       // open groups
  fmtgroup groups[max_group_depth];
  int reversion = -1;  // the most recently entered first-level group; -1: none yet
  // A data descriptor was met since the format last reverted; fmtstart sets
  // it, so that only a pass after a reversion must hand one out.
  bool data_in_pass = false;
  long run = 0;        // control items since the last data descriptor
};

enum class scanevent : unsigned char {
  data,      // desc is the data edit descriptor for the item
  control,   // fmtnext only: desc is a position or control item or a string to run
  endrecord, // end the current record (output: write it; input: read the next), then call again
  done,      // after the last item only: the statement may end its current record
  error,     // code holds the error
};

// Small enough to come back in registers.
struct scanstep {
  scanevent event;
  int code = 0;
  const fmtitem *desc = nullptr;
};

// Puts the scan at the first item of `prog`, with no group open.
void fmtstart(fmtscan &scan, const fmtprog &prog);

// Runs one position or control item, or a string, on the record.
void run_control(const fmtprog &prog, const fmtitem &it, record &rec);

// The scan's next event, the control items and strings handed out one by
// one rather than run: the events depend on the format and on how many
// items come before `finishing`, never on a record or on the items' values.
inline scanstep fmtnext(fmtscan &scan, bool finishing);

// Runs the control items and strings that stand before the next data edit
// descriptor (on `rec`), enters and leaves groups, and at the end of the
// format asks for the record to be ended and reverts. `kind`, the item's, is
// not used: the descriptor is chosen by position alone, whatever the item.
scanstep fmtdata(fmtscan &scan, record &rec, itemkind kind);

// After the last item: runs what follows up to the next data edit
// descriptor, a colon or the end of the format.
scanstep fmtfinish(fmtscan &scan, record &rec);

// fmtnext without its case of a repeated descriptor.
scanstep fmtwalk(fmtscan &scan, bool finishing);

// The repeats of a descriptor, most of the items of a record, are taken
// here without a call.
inline scanstep fmtnext(fmtscan &scan, bool finishing) {
  if (scan.repeats > 0) {
    // After the last item, the next one would take the same descriptor again.
    if (finishing) return {scanevent::done};
    --scan.repeats;
    scan.run = 0;
    return {scanevent::data, 0, &scan.prog->items[static_cast<std::size_t>(scan.pc - 1)]};
  }
  return fmtwalk(scan, finishing);
}

} // namespace recordio
