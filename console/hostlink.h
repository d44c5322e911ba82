// The messages between the program and its window host over a stream socket:
// a kind byte, the payload's length in four bytes (most significant first),
// the payload.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console::hostlink {

enum kind : char {
  // From the program to the host.
  show_open = 'T',  // the text of a record left open, shown without a line end
  show_line = 'N',  // the text of a record, shown with its line end
  take = 'R',       // a line is awaited
  take_pause = 'P', // the pause's line is awaited: a quit request delivers it
  shut = 'X',       // the run has ended: the host saves what it must and closes
  diagnostic = 'D', // a line of the program's diagnostics, shown apart from the console text
  // From the host to the program.
  ready = 'H',      // the window is up
  line = 'L',       // a typed line, without its line end
  ended = 'E',      // the end-of-input key: nothing delivered
};

// The longest payload one message carries: a record's text longer than this
// goes in several messages, and a header that promises more does not belong
// to this link.
constexpr std::size_t largest_payload = std::size_t{1} << 20;

// Appends one message to `out`; the payload is at most largest_payload.
void put(std::string &out, kind k, std::string_view payload = {});

// Sends one message whole over the socket `fd`, waiting while the other side
// is full. False when the other side has gone (no SIGPIPE is raised).
bool send(int fd, kind k, std::string_view payload = {});

// Cuts whole messages from the bytes as they arrive, however they are split.
// It holds no more than the message not yet complete and the bytes after it.
class reader {
public:
  void feed(const char *bytes, std::size_t n);
  // Takes the next whole message; false while none has arrived in full, and
  // once the stream is broken.
  bool next(char &k, std::string &payload);
  // True from a header that promises more than largest_payload on: the
  // stream is not this link's, and nothing more is taken from it.
  bool broken() const { return spoilt; }

private:
  std::string buffered;
  std::size_t start = 0; // where the next message begins in `buffered`
  bool spoilt = false;
};

} // namespace console::hostlink
