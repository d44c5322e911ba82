// The window host's main window: the console widget, its menus, and the
// link to the program.
#pragma once

#include <QMainWindow>
#include <memory>
#include <sys/types.h>

#include "console/hostlink.h"
#include "console/window/consoletext.h"
#include "console/window/windowsettings.h"

class ConsoleView;
class QMessageBox;
class QPlainTextEdit;
class QPrinter;
class QSocketNotifier;
class QSplitter;

class HostWindow : public QMainWindow {
  Q_OBJECT

public:
  // `link`: the host's end of the socket to the program, whose process is
  // `program`.
  HostWindow(const WindowSettings &settings, int link, pid_t program);
  ~HostWindow() override;

  // The most recent lines of the program's diagnostics that are kept.
  static constexpr int keptMessages = 1000;

  ConsoleText &text() { return model; }
  ConsoleView &view() { return *console; }
  // The program's diagnostics, below the console text and apart from it;
  // hidden until the first comes.
  QPlainTextEdit &messages() { return *messageView; }
  // Tells the program the window is up.
  void ready();

protected:
  void closeEvent(QCloseEvent *e) override;

private:
  void readLink();
  void send(console::hostlink::kind k, const QByteArray &payload = {});
  void trace(const char *what) const;
  void showMessage(const QString &line);
  void interrupt();
  void finish();
  void alert(const QString &why);
  void makeMenus();
  void chooseFont(const QString &family, int size);
  bool saveTo(const QString &path);
  void save();
  void saveAs();
  void pageSetup();
  void print();

  WindowSettings settings;
  ConsoleText model;
  ConsoleView *console;
  QPlainTextEdit *messageView;
  QSplitter *split;
  int fd;
  pid_t program;
  QSocketNotifier *notifier;
  console::hostlink::reader in;
  bool pauseLine = false; // the line awaited is the pause's
  bool finished = false;  // the run has ended
  QString savedAs;        // where Save writes once Save As has named a file
  QMessageBox *alertBox = nullptr;
  std::unique_ptr<QPrinter> printer;
};
