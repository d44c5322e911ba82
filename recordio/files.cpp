// File units: opening and creating, the 8192-byte buffer, cutting lines, writing records, closing.
#include "recordio/internal/files.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "console/console.h"
#include "console/linecut.h"
#include "recordio/blocks.h"
#include "recordio/internal/lines.h"
#include "recordio/iocodes.h"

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
    c.reserved = 0; // the cut gave back the blocks beyond
  }
  return code;
}

// A regular file being written has blocks allocated ahead of its end, up
// to twice `ahead` past it (as many bytes as it holds, from 1 to 32 MiB),
// whenever less than `ahead` is left: a file system that allocates blocks
// only as the pages go to disk does far less for each page written into
// blocks it has, and the writing of a large output was the longest step of
// a run. The blocks are reserved, not written: the file's size and bytes
// stay those written, a write that its size limit or a full disk stops
// still fails and is cut back as before, and the blocks left beyond the end
// are given back when the file is cut or closed. A file system that cannot
// reserve them is asked again only `ahead` later.
constexpr off_t reserveahead_min = off_t{1} << 20;
constexpr off_t reserveahead_max = off_t{32} << 20;

void reserveahead(connection &c) {
  const off_t ahead = std::clamp(c.offset, reserveahead_min, reserveahead_max);
  if (!c.regular || c.reserved - c.offset >= ahead) return;
  const off_t from = std::max(c.reserved, c.offset);
  const off_t to = c.offset + 2 * ahead;
  (void)::fallocate(c.fd, FALLOC_FL_KEEP_SIZE, from, to - from);
  c.reserved = to;
}

// Gives back the blocks reserved beyond the end of a regular file: cutting
// it where it ends does.
void giveback(connection &c) {
  struct stat st {};
  if (c.reserved > c.offset && ::fstat(c.fd, &st) == 0) (void)::ftruncate(c.fd, st.st_size);
  c.reserved = 0;
}

// The most pieces of text one write call takes after the buffer.
constexpr std::size_t gathered_pieces = 256;

// A write of many buffers that passes a multiple of this many bytes of the
// file ends there, so that the next starts there: the page cache takes the
// bytes between such places in large pieces, with less work for each page
// (a 204 MB file in writes of 256 KiB between them took 35 ms, in writes of
// 256 KiB off them 44).
constexpr std::size_t writealign = std::size_t{256} << 10;

// Writes what waits in the buffer, followed by the pieces `more`, the bytes
// that come after it in the file; `written` counts the bytes that went out.
// The first data that reach a file after its open (or after reading in it)
// end it: it is cut where they end. An interrupt during a write that blocks
// (a pipe nobody reads) drops the rest, and so does one that came before a
// write to a file other than a regular one, which might block where no
// signal is left to cut it short.
int flush(connection &c, std::span<const iovec> more, std::size_t &written) {
  written = 0;
  iovec parts[1 + gathered_pieces];
  parts[0] = {c.buf.get(), c.filled};
  std::copy(more.begin(), more.end(), parts + 1);
  iovec *part = c.filled != 0 ? parts : parts + 1;
  iovec *const end = parts + 1 + more.size();
  c.filled = 0;
  if (part == end) return 0;
  if (!c.regular && interrupt_pending()) return io_interrupted;
  while (part != end) {
    ssize_t k = ::writev(c.fd, part, static_cast<int>(end - part));
    if (k < 0) {
      if (errno != EINTR) return writefailed(c, errno);
      if (interrupt_pending()) return io_interrupted;
      continue;
    }
    if (k == 0) return writefailed(c, ENOSPC);
    auto left = static_cast<std::size_t>(k);
    written += left;
    while (left > 0) {
      const std::size_t n = std::min(left, part->iov_len);
      char *p = static_cast<char *>(part->iov_base);
      if (const void *lf = ::memrchr(p, '\n', n)) {
        c.wholeend = c.offset + (static_cast<const char *>(lf) - p) + 1;
      }
      c.offset += static_cast<off_t>(n);
      left -= n;
      part->iov_base = p + n;
      part->iov_len -= n;
      if (part->iov_len == 0) ++part;
    }
  }
  if (c.cut) {
    if (c.regular && ::ftruncate(c.fd, c.offset) != 0) return errno;
    c.cut = false;
    c.reserved = 0;
  }
  reserveahead(c);
  return 0;
}

int flush(connection &c) {
  std::size_t written = 0;
  return flush(c, {}, written);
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

// The length of the line at the start of the n bytes at `bytes` when a
// line feed ends it there before any other byte below 14 (a carriage return
// or a tab among them): the line as the cut takes it, without the look for
// each of them. npos otherwise, for the cut to decide.
std::size_t plainline(const char *bytes, std::size_t n) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t high = 0x8080808080808080;
  constexpr char below = 14;
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, bytes + k, sizeof x);
    // The first byte below 14 has its high bit set here; a borrow from it
    // may set those of the bytes after it, never of those before.
    if (const std::uint64_t low = (x - ones * below) & ~x & high; low != 0) {
      k += static_cast<std::size_t>(std::countr_zero(low)) / 8;
      return bytes[k] == '\n' ? k : std::string_view::npos;
    }
  }
  for (; k < n; ++k) {
    if (static_cast<unsigned char>(bytes[k]) < below) {
      return bytes[k] == '\n' ? k : std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

// Reads up to `size` further bytes of the file into `to`: sets `filled` to
// their count and `ended` when there are none.
int readpiece(connection &c, char *to, std::size_t size, std::size_t &filled, bool &ended) {
  for (;;) {
    if (interrupt_pending()) return io_interrupted;
    ssize_t k = ::read(c.fd, to, size);
    if (k < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    c.offset += k;
    filled = static_cast<std::size_t>(k);
    ended = k == 0;
    return 0;
  }
}

// Reads the next block of the file into the buffer.
int refill(connection &c) { return readpiece(c, c.buf.get(), filebuffer_size, c.filled, c.ended); }

// Reading after writes reads on from where the writing stands.
int startreading(connection &c) {
  if (c.dir == transfer::writing) {
    c.dir = transfer::reading;
    if (int code = flush(c)) return code;
  }
  c.dir = transfer::reading;
  return 0;
}

// Where the first carriage return and the first tab (when tabs are
// expanded) stand in some bytes, from a place on: `bytes.size()` at the
// time of the search stands for none. A line that ends before both is taken
// as it stands.
struct unclean {
  std::size_t cr = 0;
  std::size_t tab = 0;

  static std::size_t find(std::string_view bytes, char ch, std::size_t from) {
    const std::size_t at = bytes.find(ch, from);
    return at == std::string_view::npos ? bytes.size() : at;
  }
  bool before(std::size_t end) const { return cr < end || tab < end; }
  // Looks again for those that stand before `from`: a line was cleaned up to there.
  void passed(std::string_view bytes, std::size_t from, int tabsize) {
    if (cr < from) cr = find(bytes, '\r', from);
    if (tab < from) tab = tabsize != 0 ? find(bytes, '\t', from) : bytes.size();
  }
  // Looks at the bytes added from `from` on for those not found before.
  void grown(std::string_view bytes, std::size_t from, int tabsize) {
    if (cr == from) cr = find(bytes, '\r', from);
    if (tab == from) tab = tabsize != 0 ? find(bytes, '\t', from) : bytes.size();
  }
};

// The line feeds among `n` bytes from `p`, counted sixteen bytes at a time.
std::size_t linefeeds(const char *p, std::size_t n) {
  using bytes16 = unsigned char __attribute__((vector_size(16)));
  std::size_t count = 0;
  while (n >= 16) {
    // Each lane counts up to 255 line feeds before the lanes are added up.
    const std::size_t rounds = std::min<std::size_t>(n / 16, 255);
    bytes16 lanes{};
    for (std::size_t i = 0; i < rounds; ++i, p += 16) {
      bytes16 v;
      std::memcpy(&v, p, sizeof v);
      lanes -= reinterpret_cast<bytes16>(v == '\n'); // a lane of all ones where equal
    }
    for (std::size_t j = 0; j < sizeof(bytes16); ++j) count += lanes[j];
    n -= 16 * rounds;
  }
  return count + static_cast<std::size_t>(std::count(p, p + n, '\n'));
}

// Cuts up to `count` further lines of a regular file into a block, as
// filereadlines says. The file's bytes are read straight into the text,
// after the lines cut so far: the text holds them up to `filled`, from
// `from` on what has been read and not yet cut. Beyond `filled` it keeps
// what it held, so that a read into a block used before finds storage that
// needs no clearing.
struct linereader {
  connection &c;
  lineblock &lines;
  const std::int64_t count;
  const std::size_t bytes;
  const int tabsize;
  bool many; // runs of lines may be taken at once, their ends left to be found

  // The text.
  std::string &text = lines.text;
  std::vector<std::size_t> &ends = lines.ends;
  std::size_t filled = 0;
  std::size_t from = 0;
  std::size_t nolf = 0; // no line feed stands from `from` up to here
  unclean seen{};

  // The file.
  const off_t start = c.offset - static_cast<off_t>(c.filled - c.next); // the first byte not cut
  off_t held = 0;                     // the file's bytes of the lines held
  // Of the next read: the pieces grow, so that a call that wants few lines
  // reads little; one that takes runs of lines at once starts large.
  std::size_t size = many ? bulkpiece : filebuffer_size;
  bool ended = c.ended;
  bool dropped = false; // what was read is gone with a line cut short

  // What cleaning works on: the line cleaned, and the bytes read that are
  // yet to be cut while lines are cleaned. The reader's own: the calls of
  // other units and threads have theirs.
  std::string cleaned{};
  std::string rest{};

  void room(std::size_t n) {
    if (text.size() < n) text.resize(n);
  }
  void put(std::string_view s) {
    room(filled + s.size());
    std::memcpy(text.data() + filled, s.data(), s.size());
    filled += s.size();
  }
  std::string_view got() const { return std::string_view(text.data(), filled); }

  bool wanted() const {
    return static_cast<std::int64_t>(ends.size()) < count &&
           (ends.empty() || from - ends.size() < bytes);
  }
  // Holds the line put last, which stood in `filebytes` bytes of the file.
  void take(std::size_t filebytes) {
    put("\n");
    ends.push_back(filled);
    from = filled;
    held += static_cast<off_t>(filebytes);
  }

  const std::string &clean(std::string_view line) {
    cleaned.clear();
    appendline(cleaned, line, tabsize);
    return cleaned;
  }
  // From a line with a carriage return or a tab on, the lines of the bytes
  // read are put one by one from a copy of those bytes, each cleaned where
  // it needs it; the bytes left uncut go back after them. Returns 0, or
  // err_record_length for a line too long for a record, which is not put.
  int cutcleaning() {
    rest.assign(got().substr(from));
    filled = from;
    std::size_t at = 0;
    unclean restseen;
    restseen.grown(rest, 0, tabsize);
    int code = 0;
    while (wanted()) {
      const std::size_t end = unclean::find(rest, '\n', at);
      if (end == rest.size()) break;
      const std::string_view line = std::string_view(rest).substr(at, end - at);
      const bool cleaning = restseen.before(end);
      const std::string_view record = cleaning ? std::string_view(clean(line)) : line;
      if (linetoolong(line.size(), record)) {
        code = err_record_length;
        break;
      }
      put(record);
      if (cleaning) restseen.passed(rest, end, tabsize);
      take(end + 1 - at);
      at = end + 1;
    }
    put(std::string_view(rest).substr(at));
    nolf = from;
    seen = {from, from};
    seen.grown(got(), from, tabsize);
    return code;
  }

  // Whether the bytes of the line from `from` up to `end`, which hold no
  // line feed, are too long for a record already: without a carriage
  // return its record is at least as long as they are.
  bool pasttherecord(std::size_t end) const {
    return end - from > static_cast<std::size_t>(max_record_length) &&
           (seen.cr >= end || end - from > max_line_bytes);
  }

  // Lines that need no cleaning are taken many at once, their ends left
  // to be found: the lines up to the last line feed that the limits let
  // be reached, when they let all of them be taken.
  bool takemany() {
    const std::size_t budget = bytes - (from - ends.size());
    // No further than a record's length, so that no line taken is too long.
    const std::size_t upto = std::min({filled, seen.cr, seen.tab, from + budget, from + kept_line});
    const std::size_t look = std::max(from, nolf);
    if (upto <= look) return false;
    const void *lf = ::memrchr(text.data() + look, '\n', upto - look);
    if (lf == nullptr) return false;
    const auto end = static_cast<std::size_t>(static_cast<const char *>(lf) - text.data()) + 1;
    const std::size_t n = linefeeds(text.data() + from, end - from);
    if (static_cast<std::int64_t>(ends.size() + n) > count) {
      many = false; // the count ends among these lines: they are cut one by one
      return false;
    }
    std::vector<linerun> &uncut = lines.uncut;
    if (uncut.size() == uncut.capacity()) uncut.reserve(2 * uncut.size() + 16);
    const std::size_t first = ends.size();
    ends.resize(first + n);
    uncut.push_back({from, end, first});
    held += static_cast<off_t>(end - from);
    from = end;
    return true;
  }

  // The next line whose line feed has been read, taken as it stands or,
  // from the first that needs cleaning on, with the lines after it. False
  // when no line feed has been read after the last line held, or with
  // `code` set for a line too long for a record.
  bool takeline(int &code) {
    const std::size_t look = std::max(from, nolf);
    const void *lf = std::memchr(text.data() + look, '\n', filled - look);
    if (lf == nullptr) {
      nolf = filled;
      return false;
    }
    const auto end = static_cast<std::size_t>(static_cast<const char *>(lf) - text.data());
    if (pasttherecord(end)) {
      code = err_record_length;
      return false;
    }
    if (seen.before(end)) {
      code = cutcleaning();
      return code == 0;
    }
    ends.push_back(end + 1);
    held += static_cast<off_t>(end + 1 - from);
    from = end + 1;
    return true;
  }

  // The last line of the file, which has no line feed: still a record.
  // Returns 0, or err_record_length for one too long for a record.
  int takelast() {
    const std::size_t filebytes = filled - from;
    if (seen.before(filled)) {
      const std::string &line = clean(got().substr(from));
      if (linetoolong(filebytes, line)) return err_record_length;
      filled = from;
      put(line);
      nolf = filled; // the cleaned line may be shorter than its bytes
    }
    c.lastopen = true;
    take(filebytes);
    return 0;
  }

  // The size of the next piece: no more than the characters the lines still wanted may
  // take, beyond those read and not cut, with some to spare for their line
  // feeds and the line that ends them. What is read beyond the last line
  // held is read again by the next call.
  std::size_t piece() const {
    const std::size_t taken = from - ends.size();
    const std::size_t want = bytes > taken ? bytes - taken : 0;
    const std::size_t unread = filled - from;
    const std::size_t more = want > unread ? want - unread : 0;
    return std::min(size, more + more / 16 + filebuffer_size);
  }

  // The next piece of the file after the bytes read.
  int readmore() {
    const std::size_t asked = piece();
    room(filled + asked);
    std::size_t n = 0;
    if (int code = readpiece(c, text.data() + filled, asked, n, ended)) {
      dropped = true;
      return code;
    }
    filled += n;
    size = std::min(2 * size, bulkpiece);
    seen.grown(got(), filled - n, tabsize);
    return 0;
  }

  int cut() {
    // What the unit's buffer holds comes first; afterwards it holds nothing.
    put(std::string_view(c.buf.get() + c.next, c.filled - c.next));
    c.next = 0;
    c.filled = 0;
    seen.grown(got(), 0, tabsize);
    while (wanted()) {
      if (many && takemany()) continue;
      int code = 0;
      if (takeline(code)) continue;
      if (code != 0) return code;
      // A line too long for a record is not read on: its bytes may never end.
      if (pasttherecord(filled)) return err_record_length;
      if (ended) {
        if (from == filled) return err_end_of_file;
        if ((code = takelast()) != 0) return code;
        continue;
      }
      if ((code = readmore()) != 0) return code;
    }
    return 0;
  }

  // The file stands after the last line held: what was read beyond it is
  // read again.
  int standafter(int code) {
    const off_t after = start + held;
    if (!dropped && after != c.offset) {
      const off_t at = ::lseek(c.fd, after, SEEK_SET);
      if (at < 0) return code != 0 ? code : errno;
      c.offset = at;
      ended = false;
    }
    c.ended = ended;
    return code;
  }

  // Returns 0, or the code that stopped the line after the last one held;
  // the file then stands after that line.
  int read() {
    int code = 0;
    try {
      code = cut();
    } catch (const std::bad_alloc &) {
      code = err_no_buffer; // the lines not yet held are left to be read again
    }
    return standafter(code);
  }
};

// Puts blocks of records into the buffer of a file unit one after another,
// as filewriterecords says, and writes the buffer out whenever it is full.
struct blockwriter {
  connection &c;
  std::span<const recordtext> blocks;

  // Where the writing stands: the block, the first byte of its text not yet
  // in the buffer, where its writing stops (its end, or the end of the
  // record in progress once an interrupt has come) and its next carriage
  // return, which is dropped. `at` is the record where the writing stopped.
  std::size_t block = 0;
  std::size_t pos = 0;
  std::size_t stop = 0;
  std::size_t cr = 0;
  std::size_t at = 0;
  bool interrupted = false; // only the record in progress is still to be finished

  void enter() {
    stop = blocks[block].stop();
    cr = blocks[block].cr;
  }

  // Moves on by n bytes that hold no carriage return, to a byte that the
  // blocks hold.
  void skip(std::size_t n) {
    while (pos + n >= blocks[block].stop()) {
      n -= blocks[block].stop() - pos;
      ++block;
      pos = 0;
    }
    pos += n;
  }

  // The pieces of the whole buffers' worth of text from here on that hold
  // no carriage return and have a byte after them; returns their bytes.
  std::size_t gather(iovec *pieces, std::size_t &count) const {
    std::size_t plain = std::min(blocks[block].stop(), cr) - pos;
    // No further than the pieces can reach.
    for (std::size_t n = block + 1;
         cr >= blocks[block].stop() && n < blocks.size() && n - block < gathered_pieces; ++n) {
      plain += std::min(blocks[n].stop(), blocks[n].cr);
      if (blocks[n].cr < blocks[n].stop()) break;
    }
    std::size_t more = (plain - 1) / filebuffer_size * filebuffer_size;
    const auto end = static_cast<std::size_t>(c.offset) + c.filled + more;
    if (const std::size_t past = end % writealign; past < more && past % filebuffer_size == 0) {
      more -= past;
    }
    std::size_t left = more;
    count = 0;
    for (std::size_t b = block, from = pos; left > 0 && count < gathered_pieces; ++b, from = 0) {
      const std::size_t n = std::min(left, blocks[b].stop() - from);
      if (n != 0) pieces[count++] = {const_cast<char *>(blocks[b].text.data() + from), n};
      left -= n;
    }
    if (left > 0) { // too many pieces: the whole buffers' worth of those taken
      more -= left;
      std::size_t over = more % filebuffer_size;
      more -= over;
      while (over > 0) {
        const std::size_t n = std::min(over, pieces[count - 1].iov_len);
        pieces[count - 1].iov_len -= n;
        over -= n;
        if (pieces[count - 1].iov_len == 0) --count;
      }
    }
    return more;
  }

  // Writes out the full buffer. On a regular file already cut, the whole
  // buffers' worth of text that follow go out in the same call, unless an
  // interrupt has left only the record in progress to finish. The file gets
  // the bytes it gets from one buffer after another, and a failure stops at
  // the record where the buffer it fell in would stop.
  int writeout() {
    iovec pieces[gathered_pieces];
    std::size_t count = 0;
    const std::size_t more = c.regular && !c.cut && !interrupted ? gather(pieces, count) : 0;
    std::size_t written = 0;
    if (int code = flush(c, std::span<const iovec>(pieces, count), written)) {
      skip(std::min(written / filebuffer_size * filebuffer_size, more));
      at = blocks[block].holding(pos);
      return code;
    }
    if (more != 0) {
      const std::size_t was = block;
      skip(more);
      if (block != was) enter();
    }
    // An interrupt ends the writing after the record in progress, so that
    // only whole records are left in the buffer.
    if (!interrupted && interrupt_pending()) {
      interrupted = true;
      at = blocks[block].holding(pos);
      stop = blocks[block].ends[at];
    }
    return 0;
  }

  int write() {
    bool started = false;
    for (; block < blocks.size(); ++block, pos = 0) {
      enter();
      if (stop == 0) continue;
      if (!started) {
        if (int code = startwriting(c)) return code;
        started = true;
      }
      while (pos < stop) {
        if (pos == cr) { // a carriage return is dropped
          cr = blocks[block].text.find('\r', ++pos);
          continue;
        }
        if (c.filled == filebuffer_size) {
          if (int code = writeout()) return code;
        }
        const std::size_t k = std::min({stop, cr, pos + (filebuffer_size - c.filled)}) - pos;
        std::memcpy(c.buf.get() + c.filled, blocks[block].text.data() + pos, k);
        c.filled += k;
        pos += k;
      }
      if (interrupted) {
        // The next record not written, in this block or at the next one's start.
        if (++at < blocks[block].ends.size()) return io_interrupted;
        if (++block < blocks.size()) {
          at = 0;
          return io_interrupted;
        }
        break;
      }
    }
    return writtenall(blocks, block, at);
  }
};
} // namespace

bool interrupt_pending() { return console::interrupt_signal() != 0; }

int openfile(connection &c, const std::string &path, bool create, mode_t createmode) {
  // A file that is not a regular file (a FIFO, a pipe, a device) is opened
  // one way only: an input for reading, an output for writing. Opened both
  // ways, a FIFO would have this run for its writer and never come to its
  // end, or for its reader and never see it go.
  struct stat st {};
  const bool oneway = ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  const bool readonly = oneway && !create;
  const bool writeonly = oneway && create;
  bool canwrite = !readonly;
  int fd = -1;
  int refused = 0;
  if (writeonly) {
    fd = openretried(path, O_WRONLY);
    if (fd < 0) return errno == EINTR ? io_interrupted : errno;
  } else if (canwrite) {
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
  // Two runs writing one file at once would mix their blocks.
  if (create && canwrite && c.regular && ::flock(fd, LOCK_EX | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    ::close(fd);
    return err_file_in_use;
  }
  c.fd = fd;
  c.canread = !writeonly;
  c.canwrite = canwrite;
  c.dir = transfer::none;
  c.next = 0;
  c.filled = 0;
  c.offset = 0;
  c.wholeend = 0;
  c.cut = true;
  c.reserved = 0;
  c.ended = false;
  c.lastopen = false;
  return 0;
}

int filereadline(connection &c, std::string &line, int tabsize) {
  if (int code = startreading(c)) return code;
  const char *start = c.buf.get() + c.next;
  if (const std::size_t n = plainline(start, c.filled - c.next); n != std::string_view::npos) {
    line.assign(start, n);
    c.next += n + 1;
    return 0;
  }
  line.clear();
  // A line too long for a record is not read on: its bytes may never end.
  std::size_t bytes = 0; // the line's bytes in the file
  auto more = [&](connection &unit) {
    return linetoolong(bytes, line) ? int{err_record_length} : refill(unit);
  };
  console::cutresult cut = console::cutline(c, c.buf.get(), more, [&](std::string_view piece) {
    bytes += piece.size();
    appendline(line, piece, tabsize);
  });
  if (cut.code != 0 && cut.code != console::cut_ended) return cut.code;
  if (linetoolong(bytes, line)) return err_record_length;
  if (cut.code == 0) return 0;
  if (!cut.any) return err_end_of_file;
  c.lastopen = true; // a last line without its line feed is still a record
  return 0;
}

int filereadlines(connection &c, lineblock &lines, std::int64_t count, std::size_t bytes,
                  int tabsize, bool defer) {
  lines.ends.clear();
  lines.uncut.clear();
  if (int code = startreading(c)) return code;
  linereader reader{c, lines, count, bytes, tabsize, defer};
  return reader.read();
}

bool filecancutback(const connection &c) {
  if (!c.canwrite || !c.regular || c.dir == transfer::reading) return false;
  struct stat file {};
  struct stat console {};
  if (::fstat(c.fd, &file) != 0) return false;
  // Standard output on the same file writes in it too, at its own place.
  return ::fstat(STDOUT_FILENO, &console) != 0 || console.st_dev != file.st_dev ||
         console.st_ino != file.st_ino;
}

std::int64_t fileposition(const connection &c) {
  return static_cast<std::int64_t>(c.offset) + static_cast<std::int64_t>(c.filled);
}

int filecutback(connection &c, std::int64_t position) {
  if (position >= fileposition(c)) return 0;
  if (position >= c.offset) {
    c.filled = static_cast<std::size_t>(position - c.offset);
    return 0;
  }
  c.filled = 0;
  const auto at = static_cast<off_t>(position);
  if (::ftruncate(c.fd, at) != 0 || ::lseek(c.fd, at, SEEK_SET) != at) return errno;
  c.offset = at;
  c.wholeend = at;
  c.reserved = 0;
  return 0;
}

int filerewind(connection &c) {
  if (!c.regular) return ESPIPE;
  if (c.dir == transfer::writing) {
    if (int code = flush(c)) return code;
  }
  if (::lseek(c.fd, 0, SEEK_SET) != 0) return errno;
  c.dir = transfer::none;
  c.next = 0;
  c.filled = 0;
  c.offset = 0;
  c.ended = false;
  c.lastopen = false;
  return 0;
}

int filewrite(connection &c, std::string_view text, bool lineend) {
  if (int code = startwriting(c)) return code;
  // The usual record fits what the buffer has left and holds no carriage
  // return: it goes in as one copy, as the puts below would put it.
  const std::size_t room = filebuffer_size - c.filled;
  if (text.size() + (lineend ? 1 : 0) <= room && text.find('\r') == std::string_view::npos) {
    char *to = c.buf.get() + c.filled;
    if (!text.empty()) std::memcpy(to, text.data(), text.size());
    if (lineend) to[text.size()] = '\n';
    c.filled += text.size() + (lineend ? 1 : 0);
    return 0;
  }
  for (;;) {
    std::size_t k = text.find('\r');
    if (int code = put(c, text.substr(0, k))) return code;
    if (k == std::string_view::npos) break;
    text.remove_prefix(k + 1);
  }
  return lineend ? put(c, "\n") : 0;
}

int filewriterecords(connection &c, std::span<const recordtext> blocks, std::size_t &block,
                     std::size_t &at) {
  blockwriter writer{c, blocks};
  const int code = writer.write();
  block = writer.block;
  at = writer.at;
  return code;
}

namespace {

// The mode an octal UMASK value of one to four digits gives; none for any
// other text.
std::optional<mode_t> octalmode(const char *value) {
  if (*value == '\0') return std::nullopt;
  mode_t mode = 0;
  int digits = 0;
  for (const char *p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '7' || ++digits > 4) return std::nullopt;
    mode = mode * 8 + static_cast<mode_t>(*p - '0');
  }
  // The permission bits only: never set-user-ID, set-group-ID or sticky.
  return mode & 0777;
}

} // namespace

mode_t createmode_of(const char *value) {
  if (value == nullptr) return default_createmode;
  return octalmode(value).value_or(default_createmode);
}

bool createmode_ignored(const char *value) {
  return value != nullptr && !octalmode(value).has_value();
}

int fileclose(connection &c) {
  int code = c.dir == transfer::writing ? flush(c) : 0;
  giveback(c);
  if (::close(c.fd) != 0 && code == 0 && errno != EINTR) code = errno;
  c.fd = -1;
  return code;
}

} // namespace recordio
