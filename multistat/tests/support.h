// Test helpers: float bits, shortest decimal text, and the output of a unit.
#pragma once

#include <unistd.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace multistat_test {

inline std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The shortest decimal text that reads back as v.
inline std::string shortest(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

inline std::string readfile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A file in the temporary folder, removed when the object goes.
struct tempfile {
  std::string path;
  tempfile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "multistat-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    path = pattern;
  }
  ~tempfile() { std::remove(path.c_str()); }
  tempfile(const tempfile &) = delete;
  tempfile &operator=(const tempfile &) = delete;
};

// Everything that `body` writes to file descriptor 1, where unit 6 writes.
template <class F> std::string capture_stdout(F body) {
  std::fflush(stdout);
  tempfile out;
  const int saved = ::dup(1);
  std::FILE *f = std::fopen(out.path.c_str(), "w");
  ::dup2(::fileno(f), 1);
  body();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  std::fclose(f);
  return readfile(out.path);
}

} // namespace multistat_test
