// The entry point of queens: the command line, then the run.
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "driver/commandline.h"
#include "driver/gridstore.h"
#include "driver/queensmain.h"
#include "driver/settings.h"
#include "recordio/iocodes.h"
#include "recordio/statements.h"

namespace {

// Moves the console into its window. Returns the exit status when the run
// ends here, or -1 to run.
int openwindow() {
#ifdef QUEENS_WINDOW_HOST
  std::string why;
  if (console::open_window(why)) return -1;
  // An interrupt while the window is awaited ends the run as one at a question does.
  if (recordio::iointerrupted()) {
    recordio::iosettle(recordio::io_interrupted, "OPEN", recordio::star, false, false);
  }
  recordio::iodiagnostic(recordio::diagnostic::fault, "--window: " + why);
#else
  recordio::iodiagnostic(recordio::diagnostic::fault,
                         "--window: this build has no window console (Qt 6 Widgets was not found)");
#endif
  return 2;
}

// libgomp reads its wait policy once, while the program is loaded. Under its
// default the threads that wait for the one doing the I/O spin for
// milliseconds at every hand-over and take cores from it, most of all on a
// machine busy with other work; under the passive policy they sleep. Unless
// the user chose a policy, the program starts itself again with that one:
// nothing of the program runs early enough to set it in place (its
// constructors run after libgomp's, and before those the C library has no
// environment yet), and libgomp has no call to change it later.
void waitpassively(char **argv) {
  if (std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  if (::setenv("OMP_WAIT_POLICY", "passive", 0) != 0) return;
  ::execv("/proc/self/exe", argv); // without /proc the run goes on as it is
}

// The run, from the command line on. Memory that runs out where no statement
// of the record I/O is under way ends it with the report of that failure, as
// a statement's does, the files of the run closed as the report closes them.
int run(int argc, char **argv) {
  static driver::settings s;
  int status = -1;
  try {
    status = driver::readcommandline(argc, argv, s);
  } catch (const std::bad_alloc &) {
    // Whether anyone answers at the console is not known yet: the report
    // waits for no one.
    recordio::iounattended();
    recordio::ioabort(recordio::err_no_buffer, "Reading the command line");
  }
  if (status >= 0) return status;
  if (s.strict) recordio::iostrict();
  recordio::iostart(argc, argv);
  if (s.window) {
    status = openwindow();
    if (status >= 0) return status;
  }
  if (driver::batch(s)) recordio::iounattended();
  static driver::gridstore g{};
  driver::queensmain(g, s);
}

} // namespace

int main(int argc, char **argv) {
  waitpassively(argv);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc &) {
    recordio::ioabort(recordio::err_no_buffer, "Running queens");
  }
}
