// Lines cut from bytes read in blocks, at each line feed: the console's input
// and the file units both read this way.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace console {

// How cutting a line ended.
struct cutresult {
  int code; // 0: a line feed ended the line; cut_ended: the bytes ended; else what refill gave
  bool any; // some bytes of a line were taken (an empty line ended by its line feed too)
};

// The bytes ended before a line feed came.
constexpr int cut_ended = -1;

// Cuts the next line from the bytes of `block` (a block with the members
// next, filled and ended, over the storage `bytes`), giving its pieces,
// without the line feed, to take(std::string_view). When the block is used
// up, refill(block) reads the next one into `bytes`: it sets filled (and
// ended when nothing more will come) and returns 0, or returns a nonzero
// code, which ends the cut with that code.
template <class Block, class Refill, class Take>
cutresult cutline(Block &block, const char *bytes, Refill refill, Take take) {
  bool any = false;
  for (;;) {
    if (block.next == block.filled) {
      if (block.ended) return {cut_ended, any};
      block.next = 0;
      block.filled = 0;
      if (int code = refill(block)) return {code, any};
      continue;
    }
    const char *start = bytes + block.next;
    std::size_t avail = block.filled - block.next;
    const void *lf = std::memchr(start, '\n', avail);
    std::size_t piece =
        lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - start) : avail;
    take(std::string_view(start, piece));
    any = true;
    block.next += piece;
    if (lf) {
      ++block.next;
      return {0, any};
    }
  }
}

} // namespace console
