// Test support: code of the test program run in a child, its standard input and output pipes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

// Seconds after which a child that has not ended is killed (SIGALRM).
constexpr unsigned child_time_limit = 20;

// Exit status of a body that returns instead of ending the process.
constexpr int returned_status = 99;

// A child killed by signal s reports killed_status + s: above every exit status.
constexpr int killed_status = 1000;

struct child {
  pid_t pid = -1;
  int in = -1;  // the child's standard input, written here
  int out = -1; // the child's standard output, read here
  std::string output;
};

// Writes all of `s` to `fd`; false when a write fails.
bool writeall(int fd, std::string_view s);

// In a child just made: the interrupt and quit signals at their defaults. A
// shell without job control (nohup, a command run in the background of a
// script) starts the test program with them ignored, and a run that keeps
// an ignored interrupt ignored would not end at the one a test sends.
void interruptsatdefault();

// Starts `body` in a child (interruptsatdefault first); a body that returns
// ends it with returned_status.
child start(const std::function<void()> &body);

void send(child &c, std::string_view text);
void closeinput(child &c);

// Appends the next block of the child's output; false once it is closed.
bool readblock(child &c);

// Reads output until it holds `text` (true) or the child closes its output.
bool readuntil(child &c, std::string_view text);

// True when the child is still running after `ms` milliseconds.
bool stillrunning(const child &c, int ms);

// Reads the rest of the output and waits for the end. Returns the exit
// status, or killed_status + the signal that killed the child.
int finish(child &c);

// The status as finish() gives it, from a status that waitpid() filled in.
int endstatus(int wstatus);

struct result {
  int status;
  std::string output;
};

// Runs `body` with `input` on its standard input, which is then closed.
result run(const std::function<void()> &body, std::string_view input = {});

// Limits the address space of this process (a child's) to what it holds
// now and `more` bytes, so that what it does next may take no more memory
// than that. False when the limit cannot be set.
bool limitaddressspace(long more);

} // namespace testsupport
