// List-directed input: separators, null values, repeat counts, quoted strings, and conversion.
#include "recordio/editapart.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/perthread.h"
#include "recordio/internal/decode.h"
#include "recordio/iocodes.h"

namespace recordio {

namespace {

bool isblank(char c) { return c == ' ' || c == '\t'; }
bool isseparator(char c) { return isblank(c) || c == ',' || c == '/'; }
bool isquote(char c) { return c == '\'' || c == '"'; }

// What the scan found for an item.
enum class found { value, null, slash };

struct listscan {
  record &rec;
  recordsource next;
  void *context;
  bool atrecordend = false; // the last value ended at the end of a record
  std::string &value;       // the characters of the value found last
};

bool more(const listscan &s) { return s.rec.pos < s.rec.len; }
char here(const listscan &s) { return s.rec.buf[static_cast<std::size_t>(s.rec.pos)]; }

void skipblanks(listscan &s) {
  while (more(s) && isblank(here(s))) ++s.rec.pos;
}

// Passes what separates a value from the next one: a comma; blanks, and a
// comma after them; a slash is left to end the statement. A value that runs
// to the end of its record lets a comma at the start of the next value
// still belong to this separator.
void endvalue(listscan &s) {
  if (more(s) && isblank(here(s))) skipblanks(s);
  if (!more(s)) {
    s.atrecordend = true;
  } else if (here(s) == ',') {
    ++s.rec.pos;
  }
}

// A quoted string, its quote at the position; it may go on across records.
int quoted(listscan &s) {
  const char quote = here(s);
  ++s.rec.pos;
  s.value.clear();
  for (;;) {
    if (!more(s)) {
      if (int code = s.next(s.context, s.rec)) return code;
      continue;
    }
    char c = here(s);
    ++s.rec.pos;
    if (c == quote) {
      if (!more(s) || here(s) != quote) break;
      ++s.rec.pos; // a doubled quote stands for one
    }
    // A string across records holds no more than one record could.
    if (s.value.size() == static_cast<std::size_t>(max_record_length)) return err_record_length;
    s.value.push_back(c);
  }
  if (s.value.empty()) s.value.push_back(' ');
  endvalue(s);
  return 0;
}

// The characters from the position up to the next separator.
std::string_view run(const listscan &s) {
  std::int64_t end = s.rec.pos;
  while (end < s.rec.len && !isseparator(s.rec.buf[static_cast<std::size_t>(end)])) ++end;
  return std::string_view(s.rec.buf).substr(static_cast<std::size_t>(s.rec.pos),
                                            static_cast<std::size_t>(end - s.rec.pos));
}

// A repeat count before "*": digits only; 0 acts as 1.
int repeatcount(std::string_view digits, int &count) {
  if (digits.empty()) return err_numeric_input;
  long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return err_numeric_input;
    n = std::min<long long>(n * 10 + (c - '0'), INT_MAX);
  }
  count = n == 0 ? 1 : static_cast<int>(n);
  return 0;
}

// Finds the next value for an item of `kind`, reading records while only
// blanks and record ends are met. `count` is how many items take it.
int nextvalue(listscan &s, itemkind kind, found &what, int &count) {
  count = 1;
  for (;;) {
    skipblanks(s);
    if (!more(s)) {
      if (int code = s.next(s.context, s.rec)) return code;
      continue;
    }
    if (here(s) == ',' && s.atrecordend) {
      // The separator of a value that ended with its record.
      s.atrecordend = false;
      ++s.rec.pos;
      continue;
    }
    break;
  }
  s.atrecordend = false;
  if (here(s) == '/') {
    what = found::slash;
    return 0;
  }
  if (here(s) == ',') {
    ++s.rec.pos;
    what = found::null;
    return 0;
  }
  what = found::value;
  if (kind == itemkind::character && isquote(here(s))) return quoted(s);

  std::string_view chars = run(s);
  if (std::size_t star = chars.find('*'); star != std::string_view::npos) {
    if (int code = repeatcount(chars.substr(0, star), count)) return code;
    s.rec.pos += static_cast<std::int64_t>(star + 1);
    if (!more(s) || isseparator(here(s))) {
      what = found::null; // "r*" alone: r null values
      endvalue(s);
      return 0;
    }
    if (kind == itemkind::character && isquote(here(s))) return quoted(s);
    chars = run(s);
  }
  s.value.assign(chars);
  s.rec.pos += static_cast<std::int64_t>(chars.size());
  endvalue(s);
  return 0;
}

// Converts the value's characters for the item and stores them; on error
// the item keeps its value.
int store(const ioitem &it, std::string_view chars) {
  switch (it.kind) {
  case itemkind::integer: {
    std::int32_t v = 0;
    if (int code = decode_integer(chars, 10, false, v)) return code;
    std::memcpy(it.addr, &v, sizeof v);
    return 0;
  }
  case itemkind::real: {
    float v = 0.0f;
    if (int code = decode_real(chars, 0, 0, false, v)) return code;
    std::memcpy(it.addr, &v, sizeof v);
    return 0;
  }
  case itemkind::character: {
    if (it.len <= 0) return 0;
    auto n = static_cast<std::size_t>(it.len);
    std::size_t k = std::min(n, chars.size());
    auto *dest = static_cast<char *>(it.addr);
    std::memcpy(dest, chars.data(), k);
    std::memset(dest + k, ' ', n - k);
    return 0;
  }
  }
  return err_type_mismatch;
}

} // namespace

int listread(record &rec, std::span<const ioitem> items, recordsource next, void *context) {
  thread_local console::perthread<std::string> scratch;
  std::string &value = scratch.get(); // keeps its capacity from statement to statement
  listscan s{rec, next, context, false, value};
  int repeats = 0;     // further items that take the value found last
  bool isnull = false; // that value is a null value
  for (const ioitem &it : items) {
    if (repeats > 0) {
      --repeats;
    } else {
      found what = found::value;
      int count = 1;
      if (int code = nextvalue(s, it.kind, what, count)) return code;
      if (what == found::slash) return 0;
      isnull = what == found::null;
      repeats = count - 1;
    }
    if (!isnull) {
      if (int code = store(it, value)) return code;
    }
  }
  return 0;
}

} // namespace recordio
