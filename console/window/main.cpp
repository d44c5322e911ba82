// queens-window: the window console of queens. Started by `queens --window`
// with its end of a socket pair; shows the program's records and takes the
// lines typed into it.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <unistd.h>

#include "hostwindow.h"
#include "settings.h"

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
  window.show();
  window.ready();
  return QApplication::exec();
}
