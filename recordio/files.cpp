// File units: opening and creating, the 8192-byte buffer, cutting lines, writing records, closing.
#include "recordio/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "recordio/iocodes.h"
#include "recordio/lines.h"

namespace recordio {

namespace {

// Writes what waits in the buffer. The first data that reach a file after
// its open (or after reading in it) end it: it is cut where they end.
int flush(connection &c) {
  const char *p = c.buf.get();
  std::size_t n = c.filled;
  c.filled = 0;
  if (n == 0) return 0;
  while (n > 0) {
    ssize_t k = ::write(c.fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (k == 0) return ENOSPC;
    p += k;
    n -= static_cast<std::size_t>(k);
    c.offset += k;
  }
  if (c.cut) {
    if (::ftruncate(c.fd, c.offset) != 0) return errno;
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
  if (c.lastopen) {
    c.lastopen = false;
    return put(c, "\n");
  }
  return 0;
}

int openflags(int access) { return access | O_CLOEXEC; }

} // namespace

int openfile(connection &c, const std::string &path, bool create, mode_t createmode) {
  bool canwrite = true;
  int fd = ::open(path.c_str(), openflags(O_RDWR));
  if (fd < 0 && errno == ENOENT && create) {
    fd = ::open(path.c_str(), openflags(O_RDWR | O_CREAT), createmode);
  }
  if (fd < 0) {
    int refused = errno;
    fd = ::open(path.c_str(), openflags(O_RDONLY));
    if (fd < 0) return refused;
    canwrite = false;
  }
  // A directory opens for reading on this system; as a file unit it is refused.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  c.fd = fd;
  c.canread = true;
  c.canwrite = canwrite;
  c.dir = transfer::none;
  c.next = 0;
  c.filled = 0;
  c.offset = 0;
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
  bool any = false;
  for (;;) {
    if (c.next == c.filled) {
      if (c.ended) {
        if (!any) return err_end_of_file;
        c.lastopen = true; // a last line without its line feed is still a record
        return 0;
      }
      ssize_t k = ::read(c.fd, c.buf.get(), filebuffer_size);
      if (k < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      c.offset += k;
      c.next = 0;
      c.filled = static_cast<std::size_t>(k);
      c.ended = k == 0;
      continue;
    }
    const char *start = c.buf.get() + c.next;
    std::size_t avail = c.filled - c.next;
    const void *lf = std::memchr(start, '\n', avail);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - start) : avail;
    appendline(line, std::string_view(start, take), tabsize);
    any = true;
    c.next += take;
    if (lf) {
      ++c.next;
      return 0;
    }
  }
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
  return mode;
}

int fileclose(connection &c) {
  int code = c.dir == transfer::writing ? flush(c) : 0;
  if (::close(c.fd) != 0 && code == 0 && errno != EINTR) code = errno;
  c.fd = -1;
  return code;
}

} // namespace recordio
