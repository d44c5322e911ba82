// The I/O error report that ends a run, and statement outcomes.
#include "recordio/internal/report.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "console/console.h"
#include "recordio/internal/lines.h"
#include "recordio/internal/units.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"

namespace recordio {

namespace {

constexpr int report_status = 255;

bool unattended = false; // the report goes to standard error and ends at once
std::int64_t warnings = 0;
bool strict = false;       // a warning makes the stop's status strict_status
constexpr int strict_status = 3;
char programname[64] = "queens";

// A line put together on the stack: the report may be telling of memory
// that ran out. What does not fit is cut.
struct stackline {
  char text[PATH_MAX + 512];
  std::size_t len = 0;
  void add(std::string_view s) {
    std::size_t k = std::min(s.size(), sizeof text - len);
    std::memcpy(text + len, s.data(), k);
    len += k;
  }
  void add(std::int64_t v) {
    char digits[24];
    const char *end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  std::string_view view() const { return std::string_view(text, len); }
};

// Shows "? " + text as one record: on the console, or on standard error
// when nobody is there to read it.
void reportline(std::string_view text) {
  stackline line;
  line.add("? ");
  line.add(text);
  if (unattended) {
    console::show_error(line.view(), console::linekind::fault);
  } else if (line.len == text.size() + 2) {
    showrecord(line.view(), true);
  } else {
    showrecord("? ", false);
    showrecord(text, true);
  }
}

// The words of the diagnostic after the report into `line`: the file, its
// line, the field and the caller's words, as far as the failure knows them.
void failurewords(const iofailure &f, stackline &line) {
  line.add(f.file);
  if (f.line > 0) {
    line.add(f.code == err_end_of_file ? ", after line " : ", line ");
    line.add(f.line);
  }
  if (f.column > 0) {
    if (f.width > 1) {
      line.add(", columns ");
      line.add(f.column);
      line.add("-");
      line.add(f.column + f.width - 1);
    } else {
      line.add(", column ");
      line.add(f.column);
    }
    if (f.width > 0) {
      line.add(" '");
      line.add(f.text);
      line.add("'");
    }
  }
  if (f.where[0] != '\0') {
    line.add(": ");
    line.add(f.where);
  }
  line.add(": ");
  line.add(iofaulttext(f.code));
}

// The diagnostic after the report, for a failure that knows its file.
void fileline(const iofailure &f) {
  if (f.file[0] == '\0') return;
  stackline line;
  failurewords(f, line);
  iodiagnostic(diagnostic::fault, line.view());
}

// The last words of every report: the prompt and the wait for a line, which
// the end of the console input or an interrupt cuts short as well. Nobody
// at the console, or a console whose output has failed, gets no prompt.
[[noreturn]] void endreport() {
  if (!unattended && !console::output_failed()) {
    showrecord("Press RETURN to quit the program.", true);
    try {
      std::string answer;
      console::take_line(answer, max_line_bytes);
    } catch (const std::bad_alloc &) {
    }
  }
  console::shutdown();
  ioexit(report_status);
}

} // namespace

std::size_t iofailurewords(const iofailure &f, char *to, std::size_t room) {
  stackline line;
  failurewords(f, line);
  const std::size_t k = std::min(line.len, room);
  std::memcpy(to, line.text, k);
  return k;
}

int iooutcome(const iofailure &f, bool err, bool end) {
  if (f.code == io_ok) return outcome_done;
  if (f.code == err_end_of_file && end) return outcome_end;
  if (err) return outcome_error;
  ioreport(f);
}

void ioreport(const iofailure &f) {
  closefiles();
  const char *message = iomessage(f.code);
  reportline(message ? "Run-time error in the I/O library:" : "System Error:");
  reportline(iofaulttext(f.code));
  if (f.task[0] != '\0') {
    reportline(f.task);
  } else {
    char where[96];
    char *p = where;
    std::size_t room = sizeof where - 16 - 10; // the unit number and ",..." always fit
    std::size_t k = std::min(f.keyword.size(), room);
    p = std::copy_n(f.keyword.data(), k, p);
    p = std::copy_n("(UNIT=", 6, p);
    if (f.unit == star) {
      *p++ = '*';
    } else {
      p = std::to_chars(p, where + sizeof where, f.unit).ptr;
    }
    p = std::copy_n(",...", 4, p);
    reportline(std::string_view(where, static_cast<std::size_t>(p - where)));
  }
  fileline(f);
  endreport();
}

void ioabort(int code, std::string_view keyword, int unit) {
  iofailure f;
  f.code = code;
  f.keyword = keyword;
  f.unit = unit;
  ioreport(f);
}

void ioabort(int code, std::string_view task) {
  iofailure f;
  f.code = code;
  setfailuretext(f.task, task);
  ioreport(f);
}

void iofail(std::span<const std::string_view> lines) {
  closefiles();
  for (std::string_view line : lines) reportline(line);
  endreport();
}

std::string_view iofaulttext(int code) {
  const char *message = iomessage(code);
  return message ? message : std::strerror(code);
}

void iounattended() { unattended = true; }

void ioprogramname(std::string_view name) { setfailuretext(programname, name); }

static_assert(static_cast<int>(diagnostic::warning) == static_cast<int>(console::linekind::warning) &&
              static_cast<int>(diagnostic::note) == static_cast<int>(console::linekind::note));

void iodiagnostic(diagnostic kind, std::string_view text) {
  if (kind == diagnostic::warning) ++warnings;
  stackline line;
  line.add(programname);
  line.add(": ");
  line.add(text);
  console::show_error(line.view(), static_cast<console::linekind>(kind));
}

std::string iodiagnosticline(std::string_view text) {
  return console::escaped(std::string(programname) + ": " + std::string(text)) + "\n";
}

std::int64_t iowarnings() { return warnings; }

void iostrict() { strict = true; }

int stopstatus() { return strict && warnings > 0 ? strict_status : 0; }

void ioprogress(std::string_view text) {
  if (text.empty()) {
    console::progress({});
    return;
  }
  stackline line;
  line.add(programname);
  line.add(": ");
  line.add(text);
  console::progress(line.view());
}

} // namespace recordio
