// Test support: a temporary folder for real files, and whole files written and read.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder in the system's temporary folder, removed with everything
// in it when the object goes.
struct tempdir {
  std::filesystem::path path;
  explicit tempdir(std::string_view stem = "queens-test");
  ~tempdir();
  tempdir(const tempdir &) = delete;
  tempdir &operator=(const tempdir &) = delete;
  // The path of `name` in the folder.
  std::string file(std::string_view name) const;
};

// Replaces the file's contents by `bytes`.
void writefile(const std::filesystem::path &file, std::string_view bytes);

// Writes `bytes` to a file of mode 0444 in a folder of mode 0755: a file
// that a child which has called giveuproot() may read but not write.
void writereadonly(const std::filesystem::path &file, std::string_view bytes);

// Root writes a file of mode 0444 all the same: run as root, the process
// becomes the unprivileged user 65534 (exit status 3 when it cannot).
void giveuproot();

// Run as root, the process becomes a user that no other process runs as
// (one of its own, from its process id), so that a limit on the processes
// of a user counts its own alone (exit status 3 when it cannot).
void becomeloneuser();

// The names of the folder's entries, sorted.
std::vector<std::string> entries(const std::filesystem::path &dir);

// The file's bytes; empty when it cannot be read.
std::string readfile(const std::filesystem::path &file);

} // namespace testsupport
