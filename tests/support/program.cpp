// Test support: a built program run in a child, its output kept in files.
#include "tests/support/program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/child.h"
#include "tests/support/files.h"

namespace testsupport {

programrun runprogram(const std::filesystem::path &program, const std::vector<std::string> &args,
                      const std::filesystem::path &cwd, const std::filesystem::path &input,
                      const std::function<void()> &inchild) {
  // Standard output and error go to files outside `cwd`, which the
  // program's own files alone fill.
  tempdir outputs("queens-run");
  const std::string out = outputs.file("stdout");
  const std::string err = outputs.file("stderr");
  pid_t pid = ::fork();
  if (pid == 0) {
    // Opened before chdir(), so a relative `input` is looked up from the caller's folder, while a
    // relative `program` is looked up from `cwd`.
    int i = input.empty() ? ::open("/dev/null", O_RDONLY) : ::open(input.c_str(), O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Status 120 means this setup failed, 121 below that execv() did; _exit() leaves the buffers
    // copied from the parent unwritten.
    if (i < 0 || o < 0 || e < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::dup2(i, STDIN_FILENO);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    ::close(i);
    ::close(o);
    ::close(e);
    interruptsatdefault();
    if (inchild) inchild();
    // The argument list starts with the program's own path and must end with a null pointer.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(121);
  }
  programrun r;
  int wstatus = 0;
  rusage usage{};
  // wait4() reports the use of this child alone, where getrusage() would give the largest of all
  // children waited for.
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  r.status = endstatus(wstatus);
  r.maxrss_kib = usage.ru_maxrss;
  // Read before returning, as `outputs` removes its folder on the way out.
  r.console = readfile(out);
  r.errors = readfile(err);
  return r;
}

} // namespace testsupport
