// The list of connected units, searched by number, and records moved through them.
#include "recordio/internal/units.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/perthread.h"
#include "recordio/internal/files.h"
#include "recordio/internal/lines.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"

namespace recordio {

namespace {

using unitlist = std::vector<std::unique_ptr<connection>>;

// Every preset is marked as console, which is what later keeps closefiles from removing it and
// disconnect from closing a file for it.
unitlist consoleunits() {
  struct preset {
    int unit;
    bool canread;
    bool canwrite;
  };
  // 5 is the console's input, 6 its output and 0 its error output, shown like the rest.
  constexpr preset presets[] = {{star, true, true}, {5, true, false}, {6, false, true}, {0, false, true}};
  unitlist list;
  for (const preset &p : presets) {
    auto c = std::make_unique<connection>();
    c->unit = p.unit;
    c->console = true;
    c->canread = p.canread;
    c->canwrite = p.canwrite;
    list.push_back(std::move(c));
  }
  return list;
}

// The list as it stands: empty until the console's units are put in, at the
// first look-up of a statement. The end of a run, which may be telling of
// memory that ran out, takes it as it is.
unitlist &listed() {
  static unitlist list;
  return list;
}

// The list, the console's units put in first when they are not there yet
// (the console unit "*" is never taken out). Throws std::bad_alloc.
unitlist &units() {
  unitlist &list = listed();
  if (list.empty()) list = consoleunits();
  return list;
}

std::string consoleline; // a console line as typed, before tabs are expanded
bool consolerest = false; // the console line taken last was cut short: its rest is still to come

// The connection findunit gave last, while it stays connected: a run's
// statements mostly name one unit many times in a row.
connection *lastfound = nullptr;

} // namespace

connection *findunit(int unit) {
  if (lastfound != nullptr && lastfound->unit == unit) return lastfound;
  units();
  return knownunit(unit);
}

connection *knownunit(int unit) {
  if (lastfound != nullptr && lastfound->unit == unit) return lastfound;
  for (auto &c : listed()) {
    if (c->unit == unit) return lastfound = c.get();
  }
  return nullptr;
}

connection &consoleunit() { return *findunit(star); }

int connectfile(int unit, std::string_view name, bool create, mode_t createmode) {
  unitlist &list = units();
  auto c = std::make_unique<connection>();
  c->unit = unit;
  c->name.assign(name);
  c->buf.reset(new char[filebuffer_size]);
  list.reserve(list.size() + 1);
  if (int code = openfile(*c, c->name, create, createmode)) return code;
  list.push_back(std::move(c));
  return 0;
}

int disconnect(connection &c) {
  unitlist &list = units();
  int code = c.console ? 0 : fileclose(c);
  // Must be cleared before the erase destroys c, or findunit would read a freed connection. The
  // caller's reference is dead afterwards, even when closing failed.
  if (lastfound == &c) lastfound = nullptr;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == &c) {
      list.erase(it);
      break;
    }
  }
  return code;
}

void closefiles() {
  unitlist &list = listed();
  for (auto &c : list) {
    if (!c->console) fileclose(*c);
  }
  lastfound = nullptr;
  std::erase_if(list, [](const std::unique_ptr<connection> &c) { return !c->console; });
}

int readrecord(connection &c, std::string &line, int tabsize) {
  if (interrupt_pending()) return io_interrupted;
  if (!c.console) {
    int code = filereadline(c, line, tabsize);
    if (code == 0) ++c.line;
    return code;
  }
  // The rest of a line too long for a record is dropped when the next
  // record is read, not when it is found too long: those bytes may never
  // end, and the run may end at the error without them.
  if (std::exchange(consolerest, false)) console::skip_line();
  bool got = console::take_line(consoleline, max_line_bytes + 1, &consolerest);
  if (interrupt_pending()) return io_interrupted;
  if (!got) return err_end_of_file;
  line.clear();
  appendline(line, consoleline, tabsize);
  return linetoolong(consoleline.size(), line) ? int{err_record_length} : 0;
}

int writerecord(connection &c, std::string_view text, bool lineend) {
  if (interrupt_pending()) return io_interrupted;
  if (!c.console) {
    // Counted before the write, so a failing record has already advanced the line.
    ++c.line;
    return filewrite(c, text, lineend);
  }
  int code = showrecord(text, lineend);
  return interrupt_pending() ? io_interrupted : code;
}

int showblocks(std::span<const recordtext> blocks, std::size_t &block, std::size_t &at) {
  thread_local console::perthread<std::vector<std::string_view>> scratch;
  std::vector<std::string_view> &pieces = scratch.get();
  pieces.clear();
  for (block = 0; block < blocks.size() && blocks[block].stop() == 0; ++block) {
  }
  at = 0;
  if (block < blocks.size() && interrupt_pending()) return io_interrupted;
  for (const recordtext &b : blocks) {
    if (!b.ends.empty()) pieces.emplace_back(b.text.substr(0, b.ends.back()));
  }
  std::size_t shown = 0;
  int code = pieces.empty() ? 0 : console::show(pieces, &shown);
  if (!pieces.empty() && interrupt_pending()) code = io_interrupted;
  // The record that held the first byte not shown, or the last.
  std::size_t last = blocks.size();
  for (block = 0; code != 0 && block < blocks.size(); ++block) {
    const std::size_t n = blocks[block].stop();
    if (n == 0) continue;
    if (shown < n) {
      at = blocks[block].holding(shown);
      return code;
    }
    shown -= n;
    last = block;
  }
  if (code != 0) {
    block = last;
    at = blocks[last].ends.size() - 1;
    return code;
  }
  return writtenall(blocks, block, at);
}

// Drops carriage returns by showing the pieces between them: "ab\rcd" goes out as "ab", then "cd"
// with the line end if asked for.
int showrecord(std::string_view text, bool lineend) {
  for (;;) {
    std::size_t k = text.find('\r');
    if (k == std::string_view::npos) return console::show(text, lineend);
    if (int code = console::show(text.substr(0, k), false)) return code;
    text.remove_prefix(k + 1);
  }
}

} // namespace recordio
