// Lines and records kept together, and the sink that gathers records.
#include "recordio/blocks.h"

#include <cstring>

namespace recordio {

// Fills slots of `ends` that must already exist, and needs run.to just past a line feed, or memchr
// returns null. With first = 3, "ab\nc\n" at offset 0 gives ends[3] = 3, ends[4] = 5.
void lineblock::cutrun(std::size_t r) {
  const linerun &run = uncut[r];
  const char *at = text.data() + run.from;
  const char *end = text.data() + run.to;
  for (std::size_t i = run.first; at != end; ++i) {
    at = static_cast<const char *>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))) + 1;
    ends[i] = static_cast<std::size_t>(at - text.data());
  }
}

int appendrecord(void *context, record &rec) {
  auto &block = *static_cast<recordblock *>(context);
  const std::string_view text = record_text(rec);
  // Tested before the append changes the size: after one record with a carriage return, `plain`
  // lags behind and stays there until clear().
  const bool plain =
      block.plain == block.text.size() && std::memchr(text.data(), '\r', text.size()) == nullptr;
  block.text.append(text);
  if (!rec.modes.dollar) block.text.push_back('\n');
  block.ends.push_back(block.text.size());
  if (plain) block.plain = block.text.size();
  record_begin_output(rec);
  return 0;
}

} // namespace recordio
