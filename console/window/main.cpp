// queens-window: the window console of queens. Started by `queens --window`
// with its end of a socket pair; shows the program's records and takes the
// lines typed into it.
#include <QApplication>
#include <QCommandLineParser>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "console/window/hostwindow.h"
#include "console/window/windowsettings.h"

namespace {

int termination[2] = {-1, -1}; // SIGTERM's way into the event loop

extern "C" void on_term(int) {
  const char one = 1;
  (void)!::write(termination[1], &one, 1);
}

// The system asking the host to quit (SIGTERM) is a quit request, as the
// close box is.
void quitOnTerm(QWidget &window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termination) != 0) return;
  auto *notifier = new QSocketNotifier(termination[0], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char one = 0;
    (void)!::read(termination[0], &one, 1);
    window.close();
  });
  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
}

} // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("queens"));
  QGuiApplication::setDesktopFileName(QStringLiteral("queens"));
  QCommandLineParser args;
  args.setApplicationDescription(
      QStringLiteral("The window console of queens; started by queens --window."));
  args.addHelpOption();
  const QCommandLineOption fdOption(QStringLiteral("fd"),
                                    QStringLiteral("The descriptor of the link to the program."),
                                    QStringLiteral("n"));
  const QCommandLineOption pidOption(
      QStringLiteral("pid"), QStringLiteral("The program's process."), QStringLiteral("pid"));
  args.addOption(fdOption);
  args.addOption(pidOption);
  args.process(app);
  bool fdOk = false;
  bool pidOk = false;
  const int fd = args.value(fdOption).toInt(&fdOk);
  const pid_t program = args.value(pidOption).toInt(&pidOk);
  if (!fdOk || !pidOk) {
    std::fputs("queens-window: start it with queens --window\n", stderr);
    return 2;
  }
  HostWindow window(loadSettings(settingsFile(), QProcessEnvironment::systemEnvironment()), fd,
                    program);
  quitOnTerm(window);
  window.show();
  window.ready();
  return QApplication::exec();
}
