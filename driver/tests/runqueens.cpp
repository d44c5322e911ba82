/*
 * Runs the built program in a child process and returns its exit status with what it wrote to
 * standard output and standard error. Both streams go through files in the working folder, which
 * are read once the child has ended and then removed. A scratchdir provides an empty folder on
 * construction and deletes it with its contents on destruction.
 */
#include "runqueens.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace queenstest {

namespace fs = std::filesystem;

std::string slurp(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

scratchdir::scratchdir(const std::string &name)
    : path(fs::path(QUEENS_BINARY_DIR) / "testruns" / name) {
  fs::remove_all(path);
  fs::create_directories(path);
}

scratchdir::~scratchdir() { fs::remove_all(path); }

runresult runqueens(const fs::path &cwd, const fs::path &input,
                    const std::vector<std::string> &args) {
  const fs::path exe = fs::path(QUEENS_BINARY_DIR) / "driver" / "queens";
  const fs::path out = cwd / ".stdout";
  const fs::path err = cwd / ".stderr";
  pid_t pid = fork();
  if (pid == 0) {
    // These opens come before chdir, so relative paths still resolve against the caller's folder.
    int in = input.empty() ? open("/dev/null", O_RDONLY) : open(input.c_str(), O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(120);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char *> argv{const_cast<char *>(exe.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(121);
  }
  runresult result;
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // Death by signal 9 gives 137; 120 and 121 come from failed setup or execv.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.console = slurp(out);
  result.errors = slurp(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

} // namespace queenstest
