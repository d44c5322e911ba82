// Two names of one file, and the file or pipe of standard output.
#include "driver/samefile.h"

#include <climits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace driver {

namespace {

bool sameidentity(const struct stat &x, const struct stat &y) {
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// Whether two names, of which one or both stand for no file yet, name the
// same entry: one folder, one last part.
bool sameentry(const std::string &x, const std::string &y) {
  auto folder = [](const std::string &name) {
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
  };
  auto last = [](const std::string &name) { return name.substr(name.find_last_of('/') + 1); };
  struct stat fx {};
  struct stat fy {};
  return last(x) == last(y) && ::stat(folder(x).c_str(), &fx) == 0 &&
         ::stat(folder(y).c_str(), &fy) == 0 && sameidentity(fx, fy);
}

// Where the file that opening `name` makes would stand: a link that points
// at no file yet is followed, as that open follows it.
std::string madeat(std::string name) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(name.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) break;
    const std::string to(target, static_cast<std::size_t>(n));
    const std::size_t slash = name.find_last_of('/');
    name = to.front() == '/' || slash == std::string::npos ? to : name.substr(0, slash + 1) + to;
  }
  return name;
}

} // namespace

std::string_view unpadded(std::string_view name) {
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

bool samefile(std::string_view a, std::string_view b) {
  const std::string x(unpadded(a));
  const std::string y(unpadded(b));
  // A name that holds a NUL opens no file at all.
  if (x.empty() || y.empty() || x.find('\0') != std::string::npos ||
      y.find('\0') != std::string::npos) {
    return false;
  }
  struct stat sx {};
  struct stat sy {};
  const bool xknown = ::stat(x.c_str(), &sx) == 0;
  const bool yknown = ::stat(y.c_str(), &sy) == 0;
  if ((xknown && S_ISCHR(sx.st_mode)) || (yknown && S_ISCHR(sy.st_mode))) return false;
  if (x == y) return true;
  return xknown && yknown ? sameidentity(sx, sy) : sameentry(madeat(x), madeat(y));
}

namespace {

// Whether `name` is the file (or, with `pipes`, the pipe) open on `fd`.
bool isfileon(int fd, std::string_view name, bool pipes) {
  struct stat open {};
  if (::fstat(fd, &open) != 0 || !(S_ISREG(open.st_mode) || (pipes && S_ISFIFO(open.st_mode)))) {
    return false;
  }
  struct stat st {};
  const std::string path(unpadded(name));
  return !path.empty() && path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 &&
         sameidentity(st, open);
}

} // namespace

bool isstandardoutput(std::string_view name) { return isfileon(STDOUT_FILENO, name, true); }

bool isstandardinput(std::string_view name) { return isfileon(STDIN_FILENO, name, false); }

const runfile *writtenover(std::string_view output, std::span<const runfile> files) {
  for (const runfile &f : files) {
    if (samefile(output, f.name)) return &f;
  }
  return nullptr;
}

} // namespace driver
