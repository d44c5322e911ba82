// The I/O statements: open, close, formatted and list-directed reads and writes, pause and stop.
#include "recordio/statements.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/perthread.h"
#include "recordio/editapart.h"
#include "recordio/internal/files.h"
#include "recordio/internal/fmtcache.h"
#include "recordio/internal/formatted.h"
#include "recordio/internal/lines.h"
#include "recordio/internal/report.h"
#include "recordio/internal/units.h"
#include "recordio/iocodes.h"
#include "recordio/record.h"

namespace recordio {

namespace {

record current;   // the record of the statement in progress; its buffer keeps its size
std::string line; // the line cut from a unit, before it becomes the record

iofailure lastfailure;      // what the last statement that failed met
recordfit lastfit;          // how the last formatted read's records met its format
bool fieldcaught = false;   // its field is in lastfailure already
std::int64_t startline = 0; // the line its unit had reached when the last read or write began
std::string interruptnote;  // what a signal that ends the run leaves besides the files

bool listseparator(char ch) { return ch == ' ' || ch == '\t' || ch == ',' || ch == '/'; }

// A list-directed value that cannot be converted has just been passed:
// back over the separators after it, then over its own characters.
int catchvalue(const record &rec, int code) {
  std::int64_t end = std::min(rec.pos, rec.len);
  while (end > 0 && listseparator(rec.buf[static_cast<std::size_t>(end - 1)])) --end;
  std::int64_t at = end;
  while (at > 0 && !listseparator(rec.buf[static_cast<std::size_t>(at - 1)])) --at;
  catchfield(lastfailure, rec, at, end);
  fieldcaught = true;
  return code;
}

// Completes `f` for `code` met by the statement named by `keyword` on
// `unit`, at line `at` of `file`. The field that `f` holds is kept when
// its column is set; the caller's words are not yet there.
void fillfailure(iofailure &f, int code, std::string_view keyword, int unit, std::string_view file,
                 std::int64_t at) {
  f.code = code;
  f.keyword = keyword;
  f.unit = unit;
  f.task[0] = '\0';
  f.where[0] = '\0';
  if (f.column == 0) {
    f.width = 0;
    f.text[0] = '\0';
  }
  setfailuretext(f.file, file);
  f.line = at;
}

// Completes lastfailure for `code` met by a statement on `unit`. `name` is
// the file's name when the unit has no connection to give it.
void notefailure(int code, std::string_view keyword, int unit, std::string_view name = {}) {
  if (!fieldcaught) lastfailure.column = 0;
  fieldcaught = false;
  const connection *c = knownunit(unit);
  if (c != nullptr && !c->console) {
    // A statement that failed before it reached a line of its own failed
    // at the next one; the end of the file stands after the last.
    const std::int64_t at = c->line > startline || code == err_end_of_file ? c->line : c->line + 1;
    fillfailure(lastfailure, code, keyword, unit, c->name, at);
  } else {
    fillfailure(lastfailure, code, keyword, unit, name, 0);
  }
}

int nextinput(connection &c, record &rec) {
  if (int code = readrecord(c, line, iotabsize())) return code;
  record_begin_input(rec, line);
  return 0;
}

int nextlisted(void *c, record &rec) { return nextinput(*static_cast<connection *>(c), rec); }

// Writes the record and starts an empty one; "$" keeps the line end off.
int endoutput(void *c, record &rec) {
  int code = writerecord(*static_cast<connection *>(c), record_text(rec), !rec.modes.dollar);
  record_begin_output(rec);
  return code;
}

int formattedread(int unit, std::string_view fmt, std::span<const ioitem> items) {
  connection *c = findunit(unit);
  startline = c != nullptr ? c->line : 0;
  const fmtprog *prog = nullptr;
  if (int code = cachedformat(fmt, prog)) return code;
  if (c == nullptr || !c->canread) return err_not_open_read;
  if (int code = nextinput(*c, current)) return code;
  lastfailure.column = 0;
  int code = editinput(*prog, current, items, nextlisted, c, lastfailure, lastfit);
  fieldcaught = code != 0 && lastfailure.column != 0;
  return code;
}

int formattedwrite(int unit, std::string_view fmt, std::span<const ioitem> items) {
  connection *c = findunit(unit);
  startline = c != nullptr ? c->line : 0;
  const fmtprog *prog = nullptr;
  if (int code = cachedformat(fmt, prog)) return code;
  if (c == nullptr || !c->canwrite) return err_not_open_write;
  return editoutput(*prog, current, items, endoutput, c);
}

int listedread(int unit, std::span<const ioitem> items) {
  connection *c = findunit(unit);
  startline = c != nullptr ? c->line : 0;
  if (c == nullptr || !c->canread) return err_not_open_read;
  record &rec = current;
  if (int code = nextinput(*c, rec)) return code;
  int code = listread(rec, items, nextlisted, c);
  return code == err_numeric_input ? catchvalue(rec, code) : code;
}

// An open specifier as the statement compares it: without case and trailing blanks.
bool specifier_is(std::string_view given, std::string_view value) {
  while (!given.empty() && given.back() == ' ') given.remove_suffix(1);
  if (given.size() != value.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char g = given[i];
    if (g >= 'a' && g <= 'z') g = static_cast<char>(g - 'a' + 'A');
    if (g != value[i]) return false;
  }
  return true;
}

// A file name as an open takes it: without leading and trailing blanks.
std::string_view trimmed(std::string_view name) {
  std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// A status other than "OLD" and "UNKNOWN" is refused like a bad name, and so
// is the console unit "*", which no file can take over. Units 5, 6 and 0 may
// be given a file; the console connection they had is then gone.
int openunit(int unit, std::string_view name, std::string_view status) {
  name = trimmed(name);
  // The system takes a name up to its first NUL: a name that holds one
  // would open another file than the one it names.
  if (name.empty() || name.find('\0') != std::string_view::npos) return err_open_specifier;
  bool create = specifier_is(status, "UNKNOWN");
  if (!create && !specifier_is(status, "OLD")) return err_open_specifier;
  if (unit == star) return err_open_specifier;
  if (connection *c = findunit(unit)) {
    if (int code = disconnect(*c)) return code;
  }
  return connectfile(unit, name, create, iocreatemode());
}

// The run ends for the signal `signo` that asked it to, its files closed: a
// line on standard error says which.
[[noreturn]] void signalled(int signo) {
  const char *name = sigabbrev_np(signo);
  iodiagnostic(diagnostic::warning,
               (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(signo)) +
                   " ended the run: every file is written out up to its last whole record" +
                   (interruptnote.empty() ? "" : "; " + interruptnote));
  ioexit(128 + signo);
}

// As the stop: the console first, then the files, which keep every record
// completed so far; the record being built is lost.
[[noreturn]] void interrupted() {
  const int signo = console::interrupt_signal();
  console::shutdown();
  closefiles();
  signalled(signo);
}

// The outcome of a statement that met `code`, its failure noted first; an
// interrupt that the units handed up ends the run here. `name` is the
// file's name when the unit has no connection to give it.
int settle(int code, std::string_view keyword, int unit, bool err, bool end,
           std::string_view name = {}) {
  if (code == io_ok) return outcome_done;
  if (code == io_interrupted) interrupted();
  notefailure(code, keyword, unit, name);
  return iooutcome(lastfailure, err, end);
}

// Runs a statement's work; memory that runs out fails the statement.
template <class Work> int guarded(Work work) {
  try {
    return work();
  } catch (const std::bad_alloc &) {
    return err_no_buffer;
  }
}

} // namespace

void iostart(int argc, char **argv) {
  if (argc > 0 && argv[0] != nullptr) {
    std::string_view name = argv[0];
    name.remove_prefix(name.find_last_of('/') + 1);
    if (!name.empty()) ioprogramname(name);
  }
  console::start();
  if (tabsize_of(std::getenv("TABSIZE")) == bad_tabsize) {
    iodiagnostic(diagnostic::warning, "TABSIZE is not a number of columns from 0 to " +
                                          std::to_string(max_tabsize) + "; tab stops every " +
                                          std::to_string(default_tabsize) + " columns are used");
  }
  iotabsize();
  static_assert(default_createmode == 0664, "the warning names the default mode");
  if (createmode_ignored(std::getenv("UMASK"))) {
    iodiagnostic(diagnostic::warning, "UMASK is not an octal mode of one to four digits; new "
                                      "files are created with mode 0664");
  }
}

void iointerruptnote(std::string_view words) { interruptnote = words; }

mode_t iocreatemode() { return createmode_of(std::getenv("UMASK")); }

int ioopen(int unit, std::string_view name, std::string_view status, bool err) {
  int code = guarded([&] { return openunit(unit, name, status); });
  return settle(code, "OPEN", unit, err, false, trimmed(name));
}

// The console units stay connected whatever is closed.
int ioclose(int unit) {
  connection *c = findunit(unit);
  if (c == nullptr || c->console) return outcome_done;
  char name[sizeof lastfailure.file];
  setfailuretext(name, c->name);
  return settle(disconnect(*c), "CLOSE", unit, false, false, name);
}

int ioread(int unit, std::string_view fmt, std::span<const ioitem> items, bool err, bool end) {
  int code = guarded([&] { return formattedread(unit, fmt, items); });
  return settle(code, "READ", unit, err, end);
}

int ioread(int unit, listdirected_t, std::span<const ioitem> items, bool err, bool end) {
  int code = guarded([&] { return listedread(unit, items); });
  return settle(code, "READ", unit, err, end);
}

int iowrite(int unit, std::string_view fmt, std::span<const ioitem> items, bool err) {
  int code = guarded([&] { return formattedwrite(unit, fmt, items); });
  return settle(code, "WRITE", unit, err, false);
}

int ioreadlines(int unit, lineblock &lines, std::int64_t count, std::size_t bytes, bool defer) {
  return guarded([&] {
    connection *c = findunit(unit);
    // A regular file gives its lines straight from large reads.
    if (c != nullptr && c->canread && !c->console && c->regular && count > 0) {
      int code = io_interrupted;
      if (interrupt_pending()) {
        lines.clear();
      } else {
        code = filereadlines(*c, lines, count, bytes, iotabsize(), defer);
      }
      c->line += static_cast<std::int64_t>(lines.size());
      startline = code == 0 ? c->line - 1 : c->line;
      return code;
    }
    lines.clear();
    if (c == nullptr || !c->canread) return int{err_not_open_read};
    for (std::int64_t k = 0; k < count && (k == 0 || lines.linechars() < bytes); ++k) {
      startline = c->line;
      if (int code = readrecord(*c, line, iotabsize())) return code;
      lines.text.append(line);
      lines.text.push_back('\n');
      lines.ends.push_back(lines.text.size());
    }
    return 0;
  });
}

int iowriterecords(int unit, const recordblock &records, std::size_t *stopped) {
  const recordblock *one = &records;
  std::size_t block = 0;
  std::size_t at = 0;
  const int code = iowriteblocks(unit, std::span<const recordblock *const>(&one, 1), block, at);
  if (stopped != nullptr) *stopped = at;
  return code;
}

int iowriteblocks(int unit, std::span<const recordblock *const> blocks, std::size_t &block,
                  std::size_t &stopped) {
  block = 0;
  stopped = 0;
  connection *c = findunit(unit);
  if (c == nullptr || !c->canwrite) return err_not_open_write;
  thread_local console::perthread<std::vector<recordtext>> scratch;
  std::vector<recordtext> &texts = scratch.get();
  texts.clear();
  bool plain = true;
  for (const recordblock *b : blocks) {
    const std::string_view text =
        std::string_view(b->text).substr(0, b->size() ? b->ends.back() : 0);
    texts.push_back({text, b->ends, text.find('\r', std::min(b->plain, text.size()))});
    plain = plain && texts.back().cr == std::string_view::npos;
  }
  int code = 0;
  if (!c->console) {
    code = filewriterecords(*c, texts, block, stopped);
  } else if (plain) {
    code = showblocks(texts, block, stopped);
  } else {
    // A carriage return is dropped on the way, record by record.
    for (; block < blocks.size(); ++block) {
      for (stopped = 0; stopped < blocks[block]->size(); ++stopped) {
        // The line end is part of the record's text.
        if ((code = writerecord(*c, blocks[block]->at(stopped), false)) != 0) break;
      }
      if (code != 0) break;
    }
  }
  // The lines and the statement where the writing stopped, as the blocks
  // written one after another count them: a statement began at its first
  // record, and the last block that began one names it. The console counts
  // no lines.
  if (blocks.empty()) return code;
  const std::size_t last = std::min(block, blocks.size() - 1);
  std::size_t before = 0; // records of the blocks before `last`
  for (std::size_t b = 0; b < last; ++b) before += texts[b].ends.size();
  const std::size_t written = before + (last < block ? texts[last].ends.size() : stopped);
  const std::int64_t perrecord = c->console ? 0 : 1;
  for (std::size_t b = last;; --b) {
    const std::vector<std::size_t> &starts = blocks[b]->starts;
    const std::size_t at = b < block ? texts[b].ends.size() : stopped;
    if (auto start = std::upper_bound(starts.begin(), starts.end(), at); start != starts.begin()) {
      startline = c->line + perrecord * static_cast<std::int64_t>(before + start[-1]);
      break;
    }
    if (b == 0) break;
    before -= texts[b - 1].ends.size();
  }
  if (!c->console) {
    c->line += static_cast<std::int64_t>(written) + (code != 0 && code != io_interrupted ? 1 : 0);
  }
  return code;
}

bool iocancutback(int unit) {
  const connection *c = findunit(unit);
  return c != nullptr && !c->console && filecancutback(*c);
}

std::int64_t ioposition(int unit) {
  const connection *c = findunit(unit);
  return c == nullptr || c->console ? 0 : fileposition(*c);
}

int iocutback(int unit, std::int64_t position, std::int64_t reached) {
  connection *c = findunit(unit);
  if (c == nullptr || c->console) return ESPIPE;
  int code = filecutback(*c, position);
  if (code == 0) c->line = std::min(c->line, reached);
  return code;
}

std::size_t ioroom(int unit) {
  const connection *c = findunit(unit);
  if (c == nullptr || c->console || c->dir != transfer::writing) return 0;
  return filebuffer_size - c->filled;
}

int iorewind(int unit) {
  connection *c = findunit(unit);
  if (c == nullptr || c->console) return ESPIPE;
  int code = filerewind(*c);
  if (code == 0) c->line = 0;
  return code;
}

int iosettle(int code, std::string_view keyword, int unit, bool err, bool end) {
  return settle(code, keyword, unit, err, end);
}

const recordfit &iolastfit() { return lastfit; }

const iofailure &iolastfailure() { return lastfailure; }

iofailure iofailureat(int code, std::string_view keyword, int unit, std::int64_t at,
                      const iofailure &field) {
  iofailure f = field;
  const connection *c = findunit(unit);
  if (c != nullptr && !c->console) {
    fillfailure(f, code, keyword, unit, c->name, at);
  } else {
    fillfailure(f, code, keyword, unit, {}, 0);
  }
  return f;
}

iofailure iofailureopen(int code, int unit, std::string_view name) {
  iofailure f;
  fillfailure(f, code, "OPEN", unit, name, 0);
  return f;
}

ioplace ioplaceof(int unit) {
  const connection *c = findunit(unit);
  if (c == nullptr || c->console) return {};
  return {c->name, c->line, c->regular};
}

int ioformatcode(std::string_view fmt) {
  const fmtprog *prog = nullptr;
  return guarded([&] { return cachedformat(fmt, prog); });
}

bool ioinputended() { return console::input_ended(); }

bool iointerrupted() { return interrupt_pending(); }

bool ioprogresswanted() { return console::progress_wanted(); }

void iopause(std::string_view text) {
  connection &c = consoleunit();
  int code = guarded([&] {
    line.resize(text.size() + 1);
    line[0] = ' ';
    text.copy(line.data() + 1, text.size());
    return writerecord(c, line, true);
  });
  settle(code, "WRITE", star, false, false);
  console::pausing();
  code = guarded([&] { return readrecord(c, line, iotabsize()); });
  // Whatever the line holds is dropped: one too long for a record ends the
  // pause as well.
  if (code == err_record_length) code = 0;
  settle(code, "READ", star, false, false);
}

void iostop(std::string_view text) {
  if (text.size() > 1 || (text.size() == 1 && text[0] != ' ')) {
    writerecord(consoleunit(), text, true);
  }
  ioend(stopstatus());
}

void ioend(int status) {
  // An interrupt while a window closes ends the run as one at a question does.
  const int signo = console::shutdown();
  closefiles();
  if (signo != 0) signalled(signo);
  ioexit(status);
}

} // namespace recordio
