// Cutting lines into records: carriage returns, tab stops and the TABSIZE setting.
#include "recordio/lines.h"

#include <cstdlib>

namespace recordio {

void appendline(std::string &line, std::string_view chunk, int tabsize) {
  for (;;) {
    std::size_t k = 0;
    while (k < chunk.size() && chunk[k] != '\r' && (chunk[k] != '\t' || tabsize == 0)) ++k;
    line.append(chunk.substr(0, k));
    if (k == chunk.size()) return;
    if (chunk[k] == '\t') {
      auto stop = static_cast<std::size_t>(tabsize);
      line.append(stop - line.size() % stop, ' ');
    }
    chunk.remove_prefix(k + 1);
  }
}

int tabsize_of(const char *value) {
  if (value == nullptr || *value == '\0') return default_tabsize;
  int n = 0;
  int digits = 0;
  for (const char *p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || ++digits > 9) return default_tabsize;
    n = n * 10 + (*p - '0');
  }
  return n;
}

int iotabsize() {
  static const int tabsize = tabsize_of(std::getenv("TABSIZE"));
  return tabsize;
}

} // namespace recordio
