// The message framing shared by the window link and the window host.
#include "console/hostlink.h"

#include <cerrno>
#include <cstdint>
#include <sys/socket.h>

namespace console::hostlink {

namespace {
// The kind byte and the four length bytes.
constexpr std::size_t header = 5;
}

void put(std::string &out, kind k, std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  out += static_cast<char>(k);
  // A length of 258 goes out as the bytes 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xffu);
  out += payload;
}

bool send(int fd, kind k, std::string_view payload) {
  std::string message;
  put(message, k, payload);
  std::string_view rest = message;
  while (!rest.empty()) {
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0) {
      // Retried even after an interrupt: a message cut short would make the other side read later
      // bytes as its payload.
      if (errno == EINTR) continue;
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void reader::feed(const char *bytes, std::size_t n) {
  if (spoilt) return;
  // The messages already taken go, so that a message that arrives in many
  // pieces does not keep every message before it.
  buffered.erase(0, start);
  start = 0;
  buffered.append(bytes, n);
}

bool reader::next(char &k, std::string &payload) {
  if (spoilt || buffered.size() - start < header) return false;
  std::uint32_t n = 0;
  for (std::size_t i = 1; i < header; ++i) {
    n = (n << 8) | static_cast<unsigned char>(buffered[start + i]);
  }
  if (n > largest_payload) {
    spoilt = true;
    std::string().swap(buffered);
    start = 0;
    return false;
  }
  if (buffered.size() - start - header < n) return false;
  k = buffered[start];
  payload.assign(buffered, start + header, n);
  start += header + n;
  return true;
}

} // namespace console::hostlink
