// Test helper: a temporary folder for real files, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace testing_files {

struct tempdir {
  std::string path;
  tempdir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "queens-units-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~tempdir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  tempdir(const tempdir &) = delete;
  tempdir &operator=(const tempdir &) = delete;
  std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

inline void writefile(const std::string &path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readfile(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// n lines "line 1" ... "line n", each with its line feed.
inline std::string numberedlines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

} // namespace testing_files
