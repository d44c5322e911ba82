// A small cache of parsed format texts keyed by their exact characters.
#include "recordio/internal/fmtcache.h"

#include <string>

#include "recordio/editapart.h"

namespace recordio {

namespace {

// A run uses a handful of formats; a statement loop alternates two or three.
constexpr int cache_slots = 16;

struct cachedprog {
  bool valid = false;
  std::string text;
  int code = 0;
  fmtprog prog;
};

cachedprog slots[cache_slots];
int replace_next = 0;
int last_found = 0; // tried first: a loop's statements repeat their format

} // namespace

int cachedformat(std::string_view text, const fmtprog *&prog) {
  if (const cachedprog &s = slots[last_found]; s.valid && s.text == text) {
    prog = &s.prog;
    return s.code;
  }
  for (int k = 0; k < cache_slots; ++k) {
    if (const cachedprog &s = slots[k]; s.valid && s.text == text) {
      last_found = k;
      prog = &s.prog;
      return s.code;
    }
  }
  last_found = replace_next;
  cachedprog &s = slots[replace_next];
  replace_next = (replace_next + 1) % cache_slots;
  s.valid = false;
  s.text.assign(text);
  s.code = parseformat(text, s.prog);
  s.valid = true;
  prog = &s.prog;
  return s.code;
}

} // namespace recordio
