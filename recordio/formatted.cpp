// Formatted records: the walk of a parsed format over a statement's items,
// editing each item on a record the caller owns.
#include "recordio/internal/formatted.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/perthread.h"
#include "recordio/editapart.h"
#include "recordio/internal/edit.h"
#include "recordio/internal/format_scan.h"
#include "recordio/internal/item_word.h"
#include "recordio/internal/record_edit.h"
#include "recordio/iocodes.h"

namespace recordio {

namespace {

// Whether the record holds a character other than a blank or a tab from position `from` on.
bool textafter(const record &rec, std::int64_t from) {
  if (from >= rec.len) return false;
  const char *end = rec.buf.data() + rec.len;
  return std::find_if(rec.buf.data() + from, end, [](char ch) { return ch != ' ' && ch != '\t'; }) !=
         end;
}

// The columns that the data fields of a read cover in its current record,
// for recordfit: each record is looked at as it ends. A field read whole
// leaves the position just after it, a field cut short by a comma just
// after the comma, a field cut short by the record's end at that end: only
// there does the field's width have to be known.
struct fitting {
  recordfit *fit = nullptr; // none: nothing is looked at
  std::int64_t index = 0;   // the record's, in the read, from 0
  std::int64_t reach = 0;   // the furthest position a data field left
  bool fields = false;      // a data field was read in the record
  bool comma = false;       // a comma ended a field
  bool cut = false;         // the record's end cut a field short
  bool beyond = false;      // a field began at or past the record's end
  std::int64_t data = 0;    // when the last record ended: the reach of its data fields
  std::int64_t passed = 0;  // and the furthest position of the format there
  std::int64_t end = 0;     // and the position where the format left it

  // A field of `desc` for `it` was read from `at` on, the position left after it.
  void field(const record &rec, std::int64_t at, const fmtitem &desc, const ioitem &it) {
    if (desc.op == fmtop::Qcount) return; // the count of the characters left reads none
    fields = true;
    if (at >= rec.len) {
      beyond = true;
      return;
    }
    comma = comma || (rec.pos > at && rec.buf[static_cast<std::size_t>(rec.pos - 1)] == ',');
    if (rec.pos >= rec.len) cut = cut || at + input_width(desc, it) > rec.len;
    reach = std::max(reach, rec.pos);
  }
  // The record ends, the position where the format's items left it.
  void close(const record &rec) {
    if (fields) {
      if (fit->shortrecord < 0 && (beyond || (cut && !comma))) {
        fit->shortrecord = index;
        fit->length = rec.len;
      }
      passed = std::max(reach, rec.pos);
      data = reach;
      end = rec.pos;
      if (fit->textpast < 0 && textafter(rec, passed)) {
        fit->textpast = index;
        fit->pastcolumn = passed;
      }
    }
    ++index;
    reach = 0;
    fields = comma = cut = beyond = false;
  }
};

// The record step a statement takes when the format ends a record; with no
// step the records are counted.
struct steps {
  recordsource next;
  void *context;
  std::int64_t records = 1;
  fitting *fit = nullptr; // reads whose records are looked at

  int operator()(record &rec) {
    ++records;
    if (fit != nullptr) fit->close(rec);
    return next != nullptr ? next(context, rec) : 0;
  }
};

// A statement's walk over a given number of items is the same events
// whatever the values, so it is recorded once per format and count and then
// replayed: the scan's own events in its order, without its bookkeeping
// for every record. Plans are kept per thread (the parallel phases share
// their formats), by the parse's serial, and hold item indices rather than
// addresses so that a copy of the program replays them too.
struct plannedstep {
  scanevent event;
  int code;
  int item; // data and control: the index of the item in the program
};

struct walkplan {
  std::uint64_t serial = 0;
  std::size_t count = 0;
  bool kept = false; // false: the walk is longer than a plan holds
  std::vector<plannedstep> steps;
  // When the walk is a record of word fields (edit.h): its fields, and
  // whether reads and writes take them as words.
  std::vector<wordfield> words;
  bool wordsin = false;
  bool wordsout = false;
  wordlanes lanes;
};

// Longer walks (long item lists, many control items) go through the scan each time.
constexpr std::size_t plan_steps = 1024;

// A run alternates a handful of formats and counts; the report lines of a
// centre come in several counts. A slot may be taken for another plan only
// between walks: the record steps of a walk run no statement of their own
// (the statements' record is one per run, and they do not nest either).
constexpr std::size_t plan_slots = 16;

struct planbook {
  walkplan plans[plan_slots];
  std::size_t last = 0; // the slot used last, tried first
  std::size_t replace = 0;
};

// The calling thread's plans; none when there is no memory for them.
planbook *bookofthread() {
  thread_local console::perthread<planbook> books;
  try {
    return &books.get();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

// Records the walk into `plan`; false when it is longer than plan_steps.
bool record_walk(const fmtprog &prog, std::size_t count, walkplan &plan) {
  plan.steps.clear();
  fmtscan scan;
  fmtstart(scan, prog);
  std::size_t k = 0;
  for (;;) {
    if (plan.steps.size() == plan_steps) return false;
    scanstep s = fmtnext(scan, k == count);
    const int item = s.desc != nullptr ? static_cast<int>(s.desc - prog.items.data()) : 0;
    plan.steps.push_back({s.event, s.code, item});
    if (s.event == scanevent::data) ++k;
    if (s.event == scanevent::done || s.event == scanevent::error) return true;
  }
}

// The fields of a recorded walk when it is a record of word fields: data
// events alone, then its end.
void findwords(const fmtprog &prog, walkplan &plan) {
  plan.words.clear();
  plan.wordsin = plan.wordsout = false;
  plan.lanes = {};
  const std::vector<plannedstep> &steps = plan.steps;
  if (steps.size() < 2 || steps.back().event != scanevent::done) return;
  bool in = true;
  bool out = true;
  std::int64_t at = 0;
  for (std::size_t k = 0; k + 1 < steps.size(); ++k) {
    if (steps[k].event != scanevent::data) return;
    const fmtitem &desc = prog.items[static_cast<std::size_t>(steps[k].item)];
    in = in && word_input(desc);
    out = out && word_output(desc);
    if (!in && !out) return;
    plan.words.push_back({desc, at});
    at += desc.w;
  }
  plan.wordsin = in;
  plan.wordsout = out;
  plan.lanes = lanesof(plan.words);
}

// planfor when the slot used last holds another plan: out of line, so that
// a statement that repeats the last one's walk takes only the test.
[[gnu::noinline]] const walkplan *otherplan(planbook &book, const fmtprog &prog,
                                            std::size_t count) {
  auto matches = [&](const walkplan &p) { return p.serial == prog.serial && p.count == count; };
  walkplan *found = nullptr;
  for (std::size_t i = 0; found == nullptr && i < plan_slots; ++i) {
    if (matches(book.plans[i])) {
      book.last = i;
      found = &book.plans[i];
    }
  }
  if (found == nullptr) {
    book.last = book.replace;
    book.replace = (book.replace + 1) % plan_slots;
    found = &book.plans[book.last];
    try {
      found->kept = record_walk(prog, count, *found);
      if (found->kept) findwords(prog, *found);
    } catch (const std::bad_alloc &) {
      found->kept = false;
    }
    if (!found->kept) *found = walkplan{}; // it holds no memory
    found->serial = prog.serial;
    found->count = count;
  }
  return found->kept ? found : nullptr;
}

// The plan of the walk over `count` items, or none: a program that did not
// come from the parser, a walk too long, or no memory for the plan.
const walkplan *planfor(const fmtprog &prog, std::size_t count) {
  if (prog.serial == 0) return nullptr;
  planbook *book = bookofthread();
  if (book == nullptr) return nullptr;
  const walkplan &last = book->plans[book->last];
  if (last.serial != prog.serial || last.count != count) return otherplan(*book, prog, count);
  return last.kept ? &last : nullptr;
}

// What a statement does on each event of its walk, until one ends it: 0 at
// the end of the format or a colon after the last item, or the code of a
// failure.
template <class Edit> struct walker {
  const fmtprog &prog;
  record &rec;
  std::span<const ioitem> items;
  steps &step;
  Edit &edit;
  std::size_t edited = 0;
  int code = 0;

  // False when the statement ends, with `code`.
  bool operator()(scanevent event, int failure, const fmtitem *desc) {
    switch (event) {
    case scanevent::data: code = edit(*desc, items[edited++]); return code == 0;
    case scanevent::control: run_control(prog, *desc, rec); return true;
    case scanevent::endrecord: code = step(rec); return code == 0;
    case scanevent::done: return false;
    case scanevent::error: code = failure; return false;
    }
    return false;
  }
};

// Walks the format over the items: each is handed its data edit descriptor
// (edit returns 0 or the code of its failure), records are ended on the way
// and after the last item, up to the end of the format or a colon.
template <class Edit>
int walk(const fmtprog &prog, record &rec, std::span<const ioitem> items, steps &step, Edit edit) {
  walker<Edit> on{prog, rec, items, step, edit};
  if (const walkplan *plan = planfor(prog, items.size())) {
    for (const plannedstep &s : plan->steps) {
      if (!on(s.event, s.code, &prog.items[static_cast<std::size_t>(s.item)])) break;
    }
    return on.code;
  }
  fmtscan scan;
  fmtstart(scan, prog);
  for (;;) {
    scanstep s = fmtnext(scan, on.edited == items.size());
    if (!on(s.event, s.code, s.desc)) return on.code;
  }
}

// Writes the items under `prog` as editoutput does, each edited by `edit`.
// A record that would pass the limit fails the write.
template <class Edit>
int writeitems(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsink next,
               void *context, Edit edit) {
  steps step{next, context};
  record_begin_output(rec);
  rec.modes = editmodes{};
  try {
    if (int code = walk(prog, rec, items, step, edit)) return code;
    return next(context, rec);
  } catch (const recordtoolong &) {
    return err_record_length;
  }
}

// Sinks of a write that only measures its records.
int nothing(void *, record &rec) {
  record_begin_output(rec);
  return 0;
}

int keeplongest(void *context, record &rec) {
  auto &longest = *static_cast<std::int64_t *>(context);
  longest = std::max(longest, rec.len);
  record_begin_output(rec);
  return 0;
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

namespace {

// A read's walk, its records looked at field by field when `Looking`.
template <bool Looking>
int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsource next,
              void *context, iofailure &failed, fitting *fit) {
  steps step{next, context, 1, fit};
  rec.modes = editmodes{};
  if constexpr (!Looking) {
    const walkplan *plan = planfor(prog, items.size());
    if (plan != nullptr && plan->wordsin && editin_words(rec, plan->words, plan->lanes, items))
      return 0;
  }
  const int code = walk(prog, rec, items, step, [&](const fmtitem &desc, const ioitem &it) {
    const std::int64_t at = rec.pos;
    const int edited = editin(rec, desc, it);
    if (edited != 0) {
      // The field ran from `at` to where the edit left the position,
      // without the comma that ended it.
      std::int64_t end = std::min(rec.pos, rec.len);
      if (end > at && rec.buf[static_cast<std::size_t>(end - 1)] == ',') --end;
      catchfield(failed, rec, at, std::max(end, at));
    } else if constexpr (Looking) {
      fit->field(rec, at, desc, it);
    }
    return edited;
  });
  if constexpr (Looking) {
    if (code == 0) fit->close(rec);
  }
  return code;
}

// The columns of a read are looked for in a blank record this long.
constexpr std::int64_t probe_columns = 4096;

} // namespace

int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsource next,
              void *context, iofailure &failed) {
  return editinput<false>(prog, rec, items, next, context, failed, nullptr);
}

int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsource next,
              void *context, iofailure &failed, recordfit &fit) {
  fit = recordfit{};
  fitting looking{&fit};
  return editinput<true>(prog, rec, items, next, context, failed, &looking);
}

inputcolumns inputcolumnsof(const fmtprog &prog, std::span<const ioitem> items) {
  record rec;
  recordfit fit;
  fitting looking{&fit};
  iofailure failed;
  try {
    record_begin_input(rec, std::string(probe_columns, ' '));
    if (editinput<true>(prog, rec, items, nullptr, nullptr, failed, &looking) != 0) return {};
  } catch (const std::bad_alloc &) {
    return {};
  }
  if (looking.index != 1 || fit.shortrecord >= 0 || looking.passed >= probe_columns) return {};
  return {looking.data, looking.passed, looking.end, true};
}

int editinput(const fmtprog &prog, record &rec, std::span<const ioitem> items, iofailure &failed,
              const inputcolumns &cols, recordfit &fit) {
  if (!cols.known) return editinput(prog, rec, items, nullptr, nullptr, failed, fit);
  fit = recordfit{};
  if (int code = editinput<false>(prog, rec, items, nullptr, nullptr, failed, nullptr)) return code;
  // A comma that ended a field early, or a record too short for the
  // format, leaves the position elsewhere: the read is made again, field by
  // field, into the same values.
  if (rec.pos != cols.end) {
    rec.pos = 0;
    return editinput(prog, rec, items, nullptr, nullptr, failed, fit);
  }
  if (rec.len < cols.data) {
    fit.shortrecord = 0;
    fit.length = rec.len;
  } else if (textafter(rec, cols.passed)) {
    fit.textpast = 0;
    fit.pastcolumn = cols.passed;
  }
  return 0;
}

int editoutput(const fmtprog &prog, record &rec, std::span<const ioitem> items, recordsink next,
               void *context) {
  const walkplan *plan = planfor(prog, items.size());
  if (plan != nullptr && plan->wordsout) {
    record_begin_output(rec);
    rec.modes = editmodes{};
    if (editout_words(rec, plan->words, plan->lanes, items)) return next(context, rec);
  }
  return writeitems(prog, rec, items, next, context,
                    [&](const fmtitem &desc, const ioitem &it) { return editout(rec, desc, it); });
}

int outputlength(const fmtprog &prog, std::span<const ioitem> items, std::int64_t &longest) {
  // Every descriptor gives a word its widest field with one of these: the
  // integer of most digits in every base, whose bits are the real -0.0,
  // and the real of largest magnitude, -FLT_MAX.
  constexpr std::uint32_t widest[2] = {0x80000000u, 0xff7fffffu};
  const std::size_t n = items.size();
  std::vector<std::uint32_t> words(n);
  std::vector<ioitem> probe(items.begin(), items.end());
  for (std::size_t i = 0; i < n; ++i) {
    if (is_word(probe[i])) probe[i].addr = &words[i];
  }
  // The field of each item under each pattern. A field's width depends on
  // its item's value alone, and a record's length does not fall when a
  // field is wider, so the widest field of every item gives the longest
  // record.
  record rec;
  std::vector<std::int64_t> width[2];
  for (int p = 0; p < 2; ++p) {
    std::fill(words.begin(), words.end(), widest[p]);
    width[p].assign(n, 0);
    std::size_t k = 0;
    if (int code = writeitems(prog, rec, probe, nothing, nullptr,
                              [&](const fmtitem &desc, const ioitem &it) {
                                const std::int64_t at = rec.pos;
                                const int c = editout(rec, desc, it);
                                width[p][k++] = rec.pos - at;
                                return c;
                              })) {
      return code;
    }
  }
  for (std::size_t i = 0; i < n; ++i) words[i] = widest[width[1][i] > width[0][i] ? 1 : 0];
  longest = 0;
  return editoutput(prog, rec, probe, keeplongest, &longest);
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
