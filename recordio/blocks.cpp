// Lines and records kept together, and the sink that gathers records.
#include "recordio/blocks.h"

namespace recordio {

int appendrecord(void *context, record &rec) {
  auto &block = *static_cast<textblock *>(context);
  block.text.append(record_text(rec));
  if (!rec.modes.dollar) block.text.push_back('\n');
  block.ends.push_back(block.text.size());
  record_begin_output(rec);
  return 0;
}

} // namespace recordio
