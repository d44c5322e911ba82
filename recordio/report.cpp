// The I/O error report that ends a run, and statement outcomes.
#include "recordio/report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>

#include "console/console.h"
#include "recordio/statements.h"
#include "recordio/iocodes.h"
#include "recordio/units.h"

namespace recordio {

namespace {

constexpr int report_status = 255;

// Shows "? " + text as one console record. The report may be telling of
// memory that ran out, so the record is put together on the stack.
void reportline(std::string_view text) {
  char line[512];
  if (text.size() + 2 <= sizeof line) {
    std::memcpy(line, "? ", 2);
    std::memcpy(line + 2, text.data(), text.size());
    showrecord(std::string_view(line, text.size() + 2), true);
  } else {
    showrecord("? ", false);
    showrecord(text, true);
  }
}

// The last words of every report: the prompt and the wait for a line, which
// the end of the console input or an interrupt cuts short as well. A console
// whose output has failed can show no prompt: the report ends without one.
[[noreturn]] void endreport() {
  if (!console::output_failed()) {
    showrecord("Press RETURN to quit the program.", true);
    try {
      std::string answer;
      console::take_line(answer);
    } catch (const std::bad_alloc &) {
    }
  }
  console::shutdown();
  ioexit(report_status);
}

} // namespace

int iooutcome(int code, std::string_view keyword, int unit, bool err, bool end) {
  if (code == io_ok) return outcome_done;
  if (code == err_end_of_file && end) return outcome_end;
  if (err) return outcome_error;
  ioabort(code, keyword, unit);
}

void ioabort(int code, std::string_view keyword, int unit) {
  closefiles();
  const char *message = iomessage(code);
  reportline(message ? "Run-time error in the I/O library:" : "System Error:");
  reportline(message ? message : std::strerror(code));

  char where[96];
  char *p = where;
  std::size_t room = sizeof where - 16 - 10; // the unit number and ",..." always fit
  std::size_t k = std::min(keyword.size(), room);
  p = std::copy_n(keyword.data(), k, p);
  p = std::copy_n("(UNIT=", 6, p);
  if (unit == star) {
    *p++ = '*';
  } else {
    p = std::to_chars(p, where + sizeof where, unit).ptr;
  }
  p = std::copy_n(",...", 4, p);
  reportline(std::string_view(where, static_cast<std::size_t>(p - where)));
  endreport();
}

void iofail(std::span<const std::string_view> lines) {
  closefiles();
  for (std::string_view line : lines) reportline(line);
  endreport();
}

} // namespace recordio
