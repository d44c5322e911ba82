// Formatted records: the walk of a parsed format over a statement's items,
// editing each item on a record the caller owns.
#include "recordio/formatted.h"

#include <algorithm>
#include <climits>

#include "recordio/edit.h"
#include "recordio/format_scan.h"
#include "recordio/iocodes.h"

namespace recordio {

namespace {

// The record step a statement takes when the format ends a record; with no
// step the records are counted.
struct steps {
  recordsource next;
  void *context;
  std::int64_t records = 1;

  int operator()(record &rec) {
    ++records;
    return next != nullptr ? next(context, rec) : 0;
  }
};

// Runs the scan from the end of the items to the end of the format or a colon.
int finish(fmtscan &scan, record &rec, steps &step) {
  for (;;) {
    scanstep s = fmtfinish(scan, rec);
    switch (s.event) {
    case scanevent::done: return 0;
    case scanevent::endrecord: break;
    case scanevent::data:
    case scanevent::error: return s.code != 0 ? s.code : err_format;
    }
    if (int code = step(rec)) return code;
  }
}

// The next data edit descriptor for an item, ending records on the way.
int descriptor(fmtscan &scan, record &rec, steps &step, itemkind kind, const fmtitem *&desc) {
  for (;;) {
    scanstep s = fmtdata(scan, rec, kind);
    switch (s.event) {
    case scanevent::data: desc = s.desc; return 0;
    case scanevent::endrecord: break;
    case scanevent::done:
    case scanevent::error: return s.code != 0 ? s.code : err_format;
    }
    if (int code = step(rec)) return code;
  }
}

// Walks the format over the items: each is handed its data edit descriptor
// (edit returns 0 or the code of its failure), records are ended on the way
// and after the last item, up to the end of the format or a colon.
template <class Edit>
int walk(const fmtprog &prog, record &rec, std::span<const ioitem> items, steps &step, Edit edit) {
  fmtscan scan;
  fmtstart(scan, prog);
  for (const ioitem &it : items) {
    const fmtitem *desc = nullptr;
    if (int code = descriptor(scan, rec, step, it.kind, desc)) return code;
    if (int code = edit(*desc, it)) return code;
  }
  return finish(scan, rec, step);
}

} // namespace

int parseformat(std::string_view text, fmtprog &prog) {
  auto length = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
  return fmtparse(text.data(), length, prog);
}

void catchfield(iofailure &f, const record &rec, std::int64_t at, std::int64_t end) {
  f.column = at + 1;
  f.width = end - at;
  const std::string_view field(rec.buf.data() + at, static_cast<std::size_t>(end - at));
  setfailuretext(f.text, field);
}

int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsource next,
              void *context, iofailure &failed) {
  steps step{next, context};
  rec.modes = editmodes{};
  return walk(prog, rec, items, step, [&](const fmtitem &desc, const ioitem &it) {
    const std::int64_t at = rec.pos;
    int code = editin(rec, desc, it);
    if (code != 0) {
      // The field ran from `at` to where the edit left the position,
      // without the comma that ended it.
      std::int64_t end = std::min(rec.pos, rec.len);
      if (end > at && rec.buf[static_cast<std::size_t>(end - 1)] == ',') --end;
      catchfield(failed, rec, at, std::max(end, at));
    }
    return code;
  });
}

int editoutput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsink next,
               void *context) {
  steps step{next, context};
  record_begin_output(rec);
  rec.modes = editmodes{};
  if (int code = walk(prog, rec, items, step, [&](const fmtitem &desc, const ioitem &it) {
        return editout(rec, desc, it);
      })) {
    return code;
  }
  return next(context, rec);
}

int inputrecords(const fmtprog &prog, std::span<const ioitem> items, std::int64_t &records) {
  steps step{nullptr, nullptr};
  record rec;
  record_begin_input(rec, {});
  int code = walk(prog, rec, items, step, [](const fmtitem &, const ioitem &) { return 0; });
  records = step.records;
  return code;
}

} // namespace recordio
