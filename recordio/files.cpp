// File units: opening and creating, the 8192-byte buffer, cutting lines, writing records, closing.
#include "recordio/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "console/linecut.h"
#include "recordio/iocodes.h"
#include "recordio/lines.h"

namespace recordio {

namespace {

// A write that failed leaves a regular file cut back to the end of its last
// whole record, so that it never ends inside one; what could not be written
// is dropped. Other files (a pipe, a device) cannot be cut.
int writefailed(connection &c, int code) {
  if (c.regular && ::ftruncate(c.fd, c.wholeend) == 0 &&
      ::lseek(c.fd, c.wholeend, SEEK_SET) == c.wholeend) {
    c.offset = c.wholeend;
    c.cut = false;
  }
  return code;
}

// Writes what waits in the buffer. The first data that reach a file after
// its open (or after reading in it) end it: it is cut where they end. An
// interrupt during a write that blocks (a pipe nobody reads) drops the rest,
// and so does one that came before a write to a file other than a regular
// one, which might block where no signal is left to cut it short.
int flush(connection &c) {
  const char *p = c.buf.get();
  std::size_t n = c.filled;
  c.filled = 0;
  if (n == 0) return 0;
  if (!c.regular && interrupt_pending()) return io_interrupted;
  while (n > 0) {
    ssize_t k = ::write(c.fd, p, n);
    if (k < 0) {
      if (errno != EINTR) return writefailed(c, errno);
      if (interrupt_pending()) return io_interrupted;
      continue;
    }
    if (k == 0) return writefailed(c, ENOSPC);
    auto written = static_cast<std::size_t>(k);
    if (const void *lf = ::memrchr(p, '\n', written)) {
      c.wholeend = c.offset + (static_cast<const char *>(lf) - p) + 1;
    }
    p += written;
    n -= written;
    c.offset += k;
  }
  if (c.cut) {
    if (c.regular && ::ftruncate(c.fd, c.offset) != 0) return errno;
    c.cut = false;
  }
  return 0;
}

int put(connection &c, std::string_view s) {
  while (!s.empty()) {
    if (c.filled == filebuffer_size) {
      if (int code = flush(c)) return code;
    }
    std::size_t k = std::min(s.size(), filebuffer_size - c.filled);
    std::memcpy(c.buf.get() + c.filled, s.data(), k);
    c.filled += k;
    s.remove_prefix(k);
  }
  return 0;
}

// A write after reads goes where the reading stands: the bytes read ahead
// are given back, and what follows in the file is replaced.
int startwriting(connection &c) {
  if (c.dir == transfer::writing) return 0;
  if (c.dir == transfer::reading) {
    auto unread = static_cast<off_t>(c.filled - c.next);
    if (unread > 0) {
      off_t at = ::lseek(c.fd, c.offset - unread, SEEK_SET);
      if (at < 0) return errno;
      c.offset = at;
    }
    c.next = 0;
    c.filled = 0;
    c.cut = true;
  }
  c.dir = transfer::writing;
  c.wholeend = c.offset;
  if (c.lastopen) {
    c.lastopen = false;
    return put(c, "\n");
  }
  return 0;
}

// Opens `path`, again whenever a signal cuts the open short (a FIFO waits
// for its other end), unless an interrupt has asked the run to end. Returns
// the descriptor, or -1 with errno set (EINTR: the interrupt).
int openretried(const std::string &path, int access, mode_t mode = 0) {
  for (;;) {
    int fd = ::open(path.c_str(), access | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR || interrupt_pending()) return fd;
  }
}

// Reads the next block of the file into the buffer.
int refill(connection &c) {
  for (;;) {
    if (interrupt_pending()) return io_interrupted;
    ssize_t k = ::read(c.fd, c.buf.get(), filebuffer_size);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    c.offset += k;
    c.filled = static_cast<std::size_t>(k);
    c.ended = k == 0;
    return 0;
  }
}

} // namespace

bool interrupt_pending() { return console::interrupt_signal() != 0; }

int openfile(connection &c, const std::string &path, bool create, mode_t createmode) {
  // An input that is not a regular file (a FIFO, a device) is opened for
  // reading only: opened for writing as well, a FIFO would have this run for
  // its writer and never come to its end.
  struct stat st {};
  const bool readonly = !create && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  bool canwrite = !readonly;
  int fd = -1;
  int refused = 0;
  if (canwrite) {
    fd = openretried(path, O_RDWR);
    if (fd < 0 && errno == ENOENT && create) fd = openretried(path, O_RDWR | O_CREAT, createmode);
    refused = errno;
  }
  if (fd < 0) {
    if (refused == EINTR) return io_interrupted;
    fd = openretried(path, O_RDONLY);
    if (fd < 0) {
      if (errno == EINTR) return io_interrupted;
      return refused != 0 ? refused : errno;
    }
    canwrite = false;
  }
  // A directory opens for reading on this system; as a file unit it is refused.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  c.regular = S_ISREG(st.st_mode);
  c.device = st.st_dev;
  c.inode = st.st_ino;
  // Two runs writing one file at once would mix their blocks.
  if (create && canwrite && c.regular && ::flock(fd, LOCK_EX | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    ::close(fd);
    return err_file_in_use;
  }
  c.fd = fd;
  c.canread = true;
  c.canwrite = canwrite;
  c.dir = transfer::none;
  c.next = 0;
  c.filled = 0;
  c.offset = 0;
  c.wholeend = 0;
  c.cut = true;
  c.ended = false;
  c.lastopen = false;
  return 0;
}

int filereadline(connection &c, std::string &line, int tabsize) {
  if (c.dir == transfer::writing) {
    c.dir = transfer::reading;
    if (int code = flush(c)) return code;
  }
  c.dir = transfer::reading;
  line.clear();
  console::cutresult cut = console::cutline(
      c, c.buf.get(), refill, [&](std::string_view piece) { appendline(line, piece, tabsize); });
  if (cut.code != console::cut_ended) return cut.code;
  if (!cut.any) return err_end_of_file;
  c.lastopen = true; // a last line without its line feed is still a record
  return 0;
}

int filewrite(connection &c, std::string_view text, bool lineend) {
  if (int code = startwriting(c)) return code;
  for (;;) {
    std::size_t k = text.find('\r');
    if (int code = put(c, text.substr(0, k))) return code;
    if (k == std::string_view::npos) break;
    text.remove_prefix(k + 1);
  }
  return lineend ? put(c, "\n") : 0;
}

mode_t createmode_of(const char *value) {
  if (value == nullptr || *value == '\0') return default_createmode;
  mode_t mode = 0;
  int digits = 0;
  for (const char *p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '7' || ++digits > 4) return default_createmode;
    mode = mode * 8 + static_cast<mode_t>(*p - '0');
  }
  // The permission bits only: never set-user-ID, set-group-ID or sticky.
  return mode & 0777;
}

int fileclose(connection &c) {
  int code = c.dir == transfer::writing ? flush(c) : 0;
  if (::close(c.fd) != 0 && code == 0 && errno != EINTR) code = errno;
  c.fd = -1;
  return code;
}

} // namespace recordio
