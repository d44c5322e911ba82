// The window host's main window.
#include "console/window/hostwindow.h"

#include <algorithm>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QSplitter>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#ifdef QUEENS_PRINT
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#else
// Joins the console widget, the diagnostics pane and the menus to a program at the other end of a
// socket. Messages read from the link become console text, diagnostics or a request for a line,
// and the typed line goes back over the same link. Closing the window first asks the program to
// end; the window itself goes through finish, when the link shuts or fails, and finish sets the
// flag that closeEvent, readLink and interrupt look at.
class QPrinter {};
#endif

#include "console/window/consoleview.h"

namespace hostlink = console::hostlink;

namespace {
// In ascending order, which Bigger and Smaller rely on to find the nearest size.
constexpr int sizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24};
}

HostWindow::HostWindow(const WindowSettings &s, int link, pid_t prog)
    : settings(s), console(new ConsoleView(model)), messageView(new QPlainTextEdit),
      split(new QSplitter(Qt::Vertical, this)), fd(link), program(prog),
      notifier(new QSocketNotifier(link, QSocketNotifier::Read, this)) {
  setWindowTitle(settings.title);
  // The diagnostics can be read, selected and copied, on a ground of their
  // own; the keys stay with the console.
  QPalette ground = messageView->palette();
  ground.setColor(QPalette::Base, ground.color(QPalette::AlternateBase));
  messageView->setPalette(ground);
  messageView->setReadOnly(true);
  messageView->setLineWrapMode(QPlainTextEdit::NoWrap);
  messageView->setMaximumBlockCount(keptMessages);
  messageView->setFocusPolicy(Qt::NoFocus);
  messageView->hide();
  split->addWidget(console);
  split->addWidget(messageView);
  // The console pane cannot be dragged shut, and the stretch factor gives it the extra height when
  // the window grows.
  split->setCollapsible(0, false);
  split->setStretchFactor(0, 1);
  setCentralWidget(split);
  // The menus come before chooseFont, which walks them to set the check marks; the window is
  // measured after it, in the font chosen.
  makeMenus();
  chooseFont(settings.font, settings.size);
  const QFontMetrics m(console->font());
  resize(m.horizontalAdvance(QLatin1Char('x')) * 90 + 40, m.lineSpacing() * 32 + 60);
  connect(notifier, &QSocketNotifier::activated, this, &HostWindow::readLink);
  connect(console, &ConsoleView::lineTyped, this,
          [this](const QString &line) { send(hostlink::line, line.toUtf8()); });
  connect(console, &ConsoleView::inputEnded, this, [this] { send(hostlink::ended); });
  connect(console, &ConsoleView::interruptRequested, this, &HostWindow::interrupt);
  connect(console, &ConsoleView::refused, this, &HostWindow::alert);
}

// Defined here because the header only declares QPrinter: deleting through the unique_ptr needs a
// complete type. The empty class above serves that need when printing is not built in.
HostWindow::~HostWindow() = default;

void HostWindow::ready() { send(hostlink::ready); }

void HostWindow::trace(const char *what) const {
  if (settings.trace) std::fprintf(stderr, "queens-window: %s\n", what);
}

// A program that has gone is seen at the link's end as well.
void HostWindow::send(hostlink::kind k, const QByteArray &payload) {
  hostlink::send(fd, k,
                 std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())));
}

void HostWindow::showMessage(const QString &line) {
  // isHidden tells whether the pane itself was hidden, even if the window is not up yet, so the
  // sizes are set for the first message and a height the user drags later is kept.
  if (messageView->isHidden()) {
    messageView->show();
    const int lines = QFontMetrics(messageView->font()).lineSpacing() * 4 + 12;
    const int total = split->height();
    // The pane gets about four lines. With a line spacing of 16 that is 76 pixels, so a splitter
    // 500 high asks for 424 and 76; in a very low one the console asks for no less than the pane.
    split->setSizes({std::max(total - lines, lines), lines});
  }
  messageView->appendPlainText(line);
}

void HostWindow::readLink() {
  char block[65536];
  ssize_t n = ::recv(fd, block, sizeof block, 0);
  // Interrupted before anything was read: the notifier fires again while data waits.
  if (n < 0 && errno == EINTR) return;
  if (n <= 0) {
    finish();
    return;
  }
  in.feed(block, static_cast<std::size_t>(n));
  char k = 0;
  std::string payload;
  // One read can bring several messages. Once shut has run finish, those after it are left alone.
  while (!finished && in.next(k, payload)) {
    const QString text = QString::fromUtf8(payload.data(), static_cast<qsizetype>(payload.size()));
    switch (k) {
    case hostlink::show_open:
    case hostlink::show_line: model.append(text, k == hostlink::show_line); break;
    case hostlink::diagnostic: showMessage(text); break;
    case hostlink::take:
    case hostlink::take_pause:
      // Kept for closeEvent, which answers a pause but interrupts any other wait.
      pauseLine = k == hostlink::take_pause;
      trace(pauseLine ? "pause" : "take");
      console->beginInput();
      raise();
      activateWindow();
      break;
    case hostlink::shut:
      trace("shut");
      finish();
      break;
    default: break;
    }
  }
  // A peer that does not speak this link ends it as one that has gone.
  if (in.broken()) finish();
}

// The interrupt key and a quit request reach the program as the terminal's
// Ctrl-C does. Only the parent that started this host is sent it.
void HostWindow::interrupt() {
  // When the parent exits, the host gets another parent and getppid changes, so a process that
  // later reuses the number is not signalled.
  if (!finished && program == ::getppid()) ::kill(program, SIGINT);
}

void HostWindow::closeEvent(QCloseEvent *e) {
  if (finished) {
    e->accept();
    return;
  }
  // The window closes when the program has ended the run.
  e->ignore();
  // Both tests are needed: pauseLine stays set after the pause is answered, until the next
  // request. Closing at a pause counts as Return, with whatever has been typed.
  if (model.reading() && pauseLine) {
    send(hostlink::line, model.deliver().toUtf8());
  } else {
    interrupt();
  }
}

void HostWindow::finish() {
  if (finished) return;
  // Set before close below, whose closeEvent would otherwise ignore the event and interrupt the
  // program. It also makes a second call, as from a broken link after shut, do nothing.
  finished = true;
  // A socket whose peer has closed stays readable, and would keep waking the notifier.
  notifier->setEnabled(false);
  if (!settings.saveAtEnd.isEmpty() && !saveTo(settings.saveAtEnd)) {
    std::fprintf(stderr, "queens-window: the console text could not be saved to %s\n",
                 qPrintable(settings.saveAtEnd));
  }
  close();
  QCoreApplication::exit(0);
}

void HostWindow::alert(const QString &why) {
  if (alertBox == nullptr) {
    alertBox =
        new QMessageBox(QMessageBox::Warning, settings.title, QString(), QMessageBox::Ok, this);
  }
  alertBox->setText(why);
  // open returns at once, unlike exec, so the link is still read while the box is up. A later
  // alert reuses the box with its new text.
  alertBox->open();
}

bool HostWindow::saveTo(const QString &path) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(model.text().toUtf8());
  // QSaveFile writes to a temporary file and puts it in place here, so a failure leaves an earlier
  // file as it was. An error in write also makes commit return false.
  return f.commit();
}

void HostWindow::save() {
  if (savedAs.isEmpty()) {
    saveAs();
  } else if (!saveTo(savedAs)) {
    alert(tr("The console text could not be saved to %1.").arg(savedAs));
  }
}

void HostWindow::saveAs() {
  const QString proposed = QDir::current().filePath(settings.title);
  const QString path = QFileDialog::getSaveFileName(this, tr("Save As"), proposed);
  if (path.isEmpty()) return;
  // The name is set before save is called, so save writes and does not ask again. It stays set if
  // the writing fails, and the next Save tries the same path.
  savedAs = path;
  save();
}

#ifdef QUEENS_PRINT
void HostWindow::pageSetup() {
  // One printer is kept for both dialogs, so what is set in Page Setup holds for Print.
  if (!printer) printer = std::make_unique<QPrinter>();
  QPageSetupDialog(printer.get(), this).exec();
}

void HostWindow::print() {
  if (!printer) printer = std::make_unique<QPrinter>();
  QPrintDialog dialog(printer.get(), this);
  if (dialog.exec() == QDialog::Accepted) console->print(printer.get());
}
#else
void HostWindow::pageSetup() {
  alert(tr("Printing is not available: built without Qt Print Support."));
}
void HostWindow::print() { pageSetup(); }
#endif

void HostWindow::chooseFont(const QString &family, int size) {
  QFont f(family, size);
  f.setStyleHint(QFont::TypeWriter);
  // The style hint and fixed pitch guide the choice of a substitute when the family is not
  // installed.
  f.setFixedPitch(true);
  console->setFont(f);
  messageView->setFont(f);
  settings.font = family;
  settings.size = size;
  for (QAction *a : menuBar()->actions()) {
    if (QMenu *m = a->menu()) {
      for (QAction *item : m->actions()) {
        if (item->isCheckable()) {
          // Font items carry a family and size items a number, so one test serves both menus. A
          // size not listed, such as 13, leaves no size checked. setChecked does not trigger the
          // item, so nothing is stored from here.
          item->setChecked(item->data() == QVariant(family) || item->data() == QVariant(size));
        }
      }
    }
  }
}

void HostWindow::makeMenus() {
  QMenu *file = menuBar()->addMenu(tr("&File"));
  file->addAction(tr("&Save"), QKeySequence::Save, this, &HostWindow::save);
  // Not every desktop has a key for Save As; Ctrl+Shift+S is the usual one.
  const QKeySequence saveAsKey = QKeySequence::keyBindings(QKeySequence::SaveAs)
                                     .value(0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  file->addAction(tr("Save &As..."), saveAsKey, this, &HostWindow::saveAs);
  file->addSeparator();
  file->addAction(tr("Page Set&up..."), this, &HostWindow::pageSetup);
  file->addAction(tr("&Print..."), QKeySequence::Print, this, &HostWindow::print);
  file->addSeparator();
  // Quit goes through closeEvent like the close box, so the program is asked to end first.
  file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);

  QMenu *edit = menuBar()->addMenu(tr("&Edit"));
  edit->addAction(tr("&Undo"), QKeySequence::Undo, console, &ConsoleView::undoEdit);
  edit->addSeparator();
  edit->addAction(tr("Cu&t"), QKeySequence::Cut, console, &ConsoleView::cutSelection);
  edit->addAction(tr("&Copy"), QKeySequence::Copy, console, &QPlainTextEdit::copy);
  edit->addAction(tr("&Paste"), QKeySequence::Paste, console, &ConsoleView::pasteClipboard);
  edit->addAction(tr("C&lear"), console, &ConsoleView::clearSelection);

  QMenu *fonts = menuBar()->addMenu(tr("F&ont"));
  auto *fontGroup = new QActionGroup(this);
  QStringList families;
  for (const QString &family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family)) families << family;
  }
  // The font in use is listed even if it is not installed or not fixed pitch, so that its item can
  // be checked.
  if (!families.contains(settings.font)) families.prepend(settings.font);
  for (const QString &family : families) {
    QAction *a = fonts->addAction(family, this, [this, family] {
      // chooseFont updates the settings first; storeFont then writes them.
      chooseFont(family, settings.size);
      storeFont(settingsFile(), settings.font, settings.size);
    });
    a->setCheckable(true);
    a->setData(family);
    fontGroup->addAction(a);
  }

  QMenu *size = menuBar()->addMenu(tr("&Size"));
  auto *sizeGroup = new QActionGroup(this);
  for (int points : sizes) {
    QAction *a = size->addAction(QString::number(points), this, [this, points] {
      chooseFont(settings.font, points);
      storeFont(settingsFile(), settings.font, settings.size);
    });
    a->setCheckable(true);
    a->setData(points);
    sizeGroup->addAction(a);
  }
  size->addSeparator();
  size->addAction(tr("&Bigger"), QKeySequence::ZoomIn, this, [this] {
    for (int points : sizes) {
      // The first larger size wins: 12 and 13 both go to 14, and at 24 nothing happens. The new
      // size is not stored until a font or size is picked from the lists.
      if (points > settings.size) return chooseFont(settings.font, points);
    }
  });
  size->addAction(tr("S&maller"), QKeySequence::ZoomOut, this, [this] {
    // Walked from the largest down, so the first smaller size is the nearest: 13 goes to 12.
    for (auto it = std::rbegin(sizes); it != std::rend(sizes); ++it) {
      if (*it < settings.size) return chooseFont(settings.font, *it);
    }
  });
}
