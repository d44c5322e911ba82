// Test support: the temporary folder and whole files.
#include "tests/support/files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testsupport {

tempdir::tempdir(std::string_view stem) {
  // mkdtemp() writes the name it chose over the six X's, so the pattern must be a writable string
  // and then holds the real path.
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern;
}

tempdir::~tempdir() {
  // Passing an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string tempdir::file(std::string_view name) const { return (path / name).string(); }

void writefile(const std::filesystem::path &file, std::string_view bytes) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writereadonly(const std::filesystem::path &file, std::string_view bytes) {
  namespace fs = std::filesystem;
  writefile(file, bytes);
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // mkdtemp() makes a folder only its owner can enter; opened up here, it lets the user of
  // giveuproot() reach the file.
  fs::permissions(file.parent_path(), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
}

void giveuproot() {
  if (::geteuid() == 0 && ::setuid(65534) != 0) std::_Exit(3);
}

void becomeloneuser() {
  const auto uid = static_cast<uid_t>(2000000000u + static_cast<unsigned>(::getpid()));
  // The group goes first, since after setuid() the process may no longer change it. Process 1234
  // becomes user and group 2000001234.
  if (::geteuid() == 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) std::_Exit(3);
}

std::string readfile(const std::filesystem::path &file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> entries(const std::filesystem::path &dir) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename());
  }
  // The directory is listed in no particular order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace testsupport
