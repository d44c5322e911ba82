// Cutting lines into records: carriage returns, tab stops and the TABSIZE setting.
#include "recordio/internal/lines.h"

#include <algorithm>
#include <cstdlib>

namespace recordio {

void appendline(std::string &line, std::string_view chunk, int tabsize) {
  // Most lines hold neither: they are searched at the speed of memchr, and
  // every search starts where the last one stopped.
  constexpr std::size_t none = std::string_view::npos;
  auto room = [&] { return std::max(kept_line, line.size()) - line.size(); };
  std::size_t cr = chunk.find('\r');
  for (std::size_t at = 0;;) {
    if (cr != none && cr < at) cr = chunk.find('\r', at);
    const std::size_t stop = std::min(cr, chunk.size());
    const std::size_t k =
        tabsize != 0 ? std::min(chunk.substr(0, stop).find('\t', at), stop) : stop;
    line.append(chunk.substr(at, std::min(k - at, room())));
    if (k == chunk.size() || room() == 0) return;
    if (chunk[k] == '\t') {
      auto step = static_cast<std::size_t>(tabsize);
      line.append(std::min(step - line.size() % step, room()), ' ');
    }
    at = k + 1;
  }
}

int tabsize_of(const char *value) {
  if (value == nullptr) return default_tabsize;
  if (*value == '\0') return bad_tabsize;
  int n = 0;
  for (const char *p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return bad_tabsize;
    n = std::min(n * 10 + (*p - '0'), max_tabsize + 1);
  }
  return n > max_tabsize ? bad_tabsize : n;
}

int iotabsize() {
  static const int tabsize = [] {
    const int n = tabsize_of(std::getenv("TABSIZE"));
    return n == bad_tabsize ? default_tabsize : n;
  }();
  return tabsize;
}

} // namespace recordio
