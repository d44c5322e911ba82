// libFuzzer target: the window link's message reader, fed a stream in
// pieces. The input's first byte sets how the rest is cut. However it is
// cut, the reader takes the same messages and ends broken or not alike;
// each message is within what one carries, written again they give the
// stream up to the last one taken, and what follows is a message not yet
// whole or, when the reader is broken, a header that promises too much.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/hostlink.h"

namespace {

namespace hostlink = console::hostlink;

struct taken {
  std::vector<std::pair<char, std::string>> messages;
  bool broken = false;
};

// Feeds `stream` in pieces of 1 to `most` bytes, `step` setting their sizes.
taken takeall(std::string_view stream, std::size_t most, unsigned step) {
  taken t;
  hostlink::reader in;
  char k = 0;
  std::string payload;
  for (std::size_t at = 0, i = 0; at < stream.size(); ++i) {
    const std::size_t n = std::min(stream.size() - at, 1 + (i * step) % most);
    in.feed(stream.data() + at, n);
    at += n;
    while (in.next(k, payload)) t.messages.emplace_back(k, payload);
  }
  t.broken = in.broken();
  return t;
}

std::uint32_t lengthat(std::string_view stream, std::size_t at) {
  std::uint32_t n = 0;
  for (std::size_t i = 1; i <= 4; ++i) n = (n << 8) | static_cast<unsigned char>(stream[at + i]);
  return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view stream(reinterpret_cast<const char *>(data) + 1, size - 1);
  const taken whole = takeall(stream, stream.size() + 1, 0);
  const taken cut = takeall(stream, 1 + data[0] % 16, data[0] / 16 + 1u);
  if (cut.messages != whole.messages || cut.broken != whole.broken) std::abort();
  std::string again;
  for (const auto &[k, payload] : whole.messages) {
    if (payload.size() > hostlink::largest_payload) std::abort();
    hostlink::put(again, static_cast<hostlink::kind>(k), payload);
  }
  if (stream.substr(0, again.size()) != again) std::abort();
  const std::size_t rest = stream.size() - again.size();
  if (whole.broken) {
    if (rest < 5 || lengthat(stream, again.size()) <= hostlink::largest_payload) std::abort();
  } else if (rest >= 5 && lengthat(stream, again.size()) <= rest - 5) {
    std::abort();
  }
  return 0;
}
