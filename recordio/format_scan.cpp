// Walking a parsed format: one data edit descriptor per item, with the
// control items between them handed out or run on the record.
#include <string_view>

#include "recordio/internal/format_scan.h"
#include "recordio/iocodes.h"

namespace recordio {

namespace {

scanstep fail(int code) { return {scanevent::error, code}; }

const fmtitem &at(const fmtscan &scan, int index) {
  return scan.prog->items[static_cast<std::size_t>(index)];
}

scanstep running_controls(fmtscan &scan, record &rec, bool finishing) {
  for (;;) {
    scanstep s = fmtnext(scan, finishing);
    if (s.event != scanevent::control) return s;
    run_control(*scan.prog, *s.desc, rec);
  }
}

} // namespace

// With `finishing` (the item list is exhausted) a data descriptor, a colon
// or the end of the format ends the walk; otherwise a colon does nothing and
// the end of the format ends the record and reverts.
scanstep fmtwalk(fmtscan &scan, bool finishing) {
  if (scan.slashes > 0) {
    if (++scan.run > max_control_run) return fail(err_format);
    --scan.slashes;
    return {scanevent::endrecord};
  }
  for (;;) {
    const fmtitem &it = at(scan, scan.pc);
    if (is_data_descriptor(it.op)) {
      if (finishing) return {scanevent::done};
      ++scan.pc;
      scan.repeats = it.r - 1;
      scan.data_in_pass = true;
      scan.run = 0;
      return {scanevent::data, 0, &it};
    }
    if (++scan.run > max_control_run) return fail(err_format);
    switch (it.op) {
    case fmtop::group:
      if (scan.depth == max_group_depth) return fail(err_group_overflow);
      scan.groups[scan.depth++] = {scan.pc, it.r - 1};
      if (scan.depth == 1) scan.reversion = scan.pc;
      ++scan.pc;
      break;
    case fmtop::groupend: {
      fmtgroup &group = scan.groups[scan.depth - 1];
      if (group.left > 0) {
        --group.left;
        scan.pc = group.start + 1;
      } else {
        --scan.depth;
        ++scan.pc;
      }
      break;
    }
    case fmtop::slash:
      ++scan.pc;
      scan.slashes = it.r - 1;
      return {scanevent::endrecord};
    case fmtop::colon:
      if (finishing) return {scanevent::done};
      ++scan.pc;
      break;
    case fmtop::end:
      if (finishing) return {scanevent::done};
      // A pass from the reversion point that hands out no descriptor would
      // be followed by the same pass for ever.
      if (!scan.data_in_pass) return fail(err_format);
      scan.data_in_pass = false;
      scan.pc = scan.reversion < 0 ? 0 : scan.reversion;
      return {scanevent::endrecord};
    default: ++scan.pc; return {scanevent::control, 0, &it};
    }
  }
}

void fmtstart(fmtscan &scan, const fmtprog &prog) {
  scan.prog = &prog;
  scan.pc = 0;
  scan.repeats = 0;
  scan.slashes = 0;
  scan.depth = 0;
  scan.reversion = -1;
  scan.data_in_pass = true;
  scan.run = 0;
}

scanstep fmtdata(fmtscan &scan, record &rec, itemkind) {
  return running_controls(scan, rec, false);
}

scanstep fmtfinish(fmtscan &scan, record &rec) { return running_controls(scan, rec, true); }

void run_control(const fmtprog &prog, const fmtitem &it, record &rec) {
  switch (it.op) {
  case fmtop::T: record_tab(rec, it.n); break;
  case fmtop::TL: record_tab_left(rec, it.n); break;
  case fmtop::TR:
  case fmtop::X: record_tab_right(rec, it.n); break;
  case fmtop::string:
    if (rec.input) {
      record_tab_right(rec, it.textlen);
    } else {
      record_put(rec, std::string_view(prog.pool).substr(static_cast<std::size_t>(it.text),
                                                         static_cast<std::size_t>(it.textlen)));
    }
    break;
  case fmtop::SS: rec.modes.plus = false; break;
  case fmtop::SP: rec.modes.plus = true; break;
  case fmtop::BN: rec.modes.blankzero = false; break;
  case fmtop::BZ: rec.modes.blankzero = true; break;
  case fmtop::P: rec.modes.scale = it.n; break;
  case fmtop::dollar: rec.modes.dollar = true; break;
  default: break; // ":" and the items that shape the scan leave the record alone
  }
}

} // namespace recordio
