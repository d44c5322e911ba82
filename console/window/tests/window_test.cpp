// The console widget and the host window on the offscreen platform: keys
// and edits, the alert, the line delivered, the keys of the end of input and
// of the interrupt; the host's messages over a socket pair.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/hostlink.h"
#include "console/window/consoleview.h"
#include "console/window/hostwindow.h"

namespace hostlink = console::hostlink;

namespace {

// A view with a prompt shown and a line awaited.
struct prompted {
  ConsoleText text;
  ConsoleView view{text};
  QSignalSpy lines{&view, &ConsoleView::lineTyped};
  QSignalSpy ends{&view, &ConsoleView::inputEnded};
  QSignalSpy alerts{&view, &ConsoleView::refused};
  QSignalSpy interrupts{&view, &ConsoleView::interruptRequested};

  prompted() {
    view.show();
    text.append(QString(), true);
    text.append(QStringLiteral(" Enter the first year ==> "), false);
    view.beginInput();
  }
};

// The program's end of a link to a host window.
struct linked {
  int ends[2] = {-1, -1};
  hostlink::reader in;

  linked() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) qFatal("socketpair");
  }
  ~linked() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  void send(hostlink::kind k, std::string_view payload = {}) {
    if (!hostlink::send(ends[0], k, payload)) qFatal("send");
  }
  // The next message from the host, waiting for it a while.
  bool receive(char &k, std::string &payload) {
    for (int tries = 0; tries < 100; ++tries) {
      if (in.next(k, payload)) return true;
      QTest::qWait(10);
      char block[4096];
      ssize_t n = ::recv(ends[0], block, sizeof block, MSG_DONTWAIT);
      if (n > 0) in.feed(block, static_cast<std::size_t>(n));
    }
    return false;
  }
};

// A host window on a link to the test, which saves its text at the end of
// the run.
struct hosted {
  QTemporaryDir dir;
  linked l;
  HostWindow w{saving(dir.filePath(QStringLiteral("console.txt"))), l.ends[1], -1};

  static WindowSettings saving(const QString &file) {
    WindowSettings s;
    s.saveAtEnd = file;
    return s;
  }
  hosted() { w.show(); }
  QByteArray saved() const {
    QFile f(dir.filePath(QStringLiteral("console.txt")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(not saved)");
  }
};

// Runs the host program itself, with this test as the program on the other
// end of its link: `program` gets the test's end once the window is up, and
// the run is then shut. Returns the host's peak resident memory in KiB, or
// -1 when it did not come up or did not end by itself.
long hostpeak(const std::function<void(int)> &program) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  const std::string pid = std::to_string(::getpid());
  const pid_t host = ::fork();
  if (host == 0) {
    ::dup2(ends[1], 3);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
#if defined(__SANITIZE_ADDRESS__)
    // Freed memory would be held back for a while: the peak is to show what
    // the host keeps.
    ::setenv("ASAN_OPTIONS", "quarantine_size_mb=0", 1);
#endif
    ::execl(QUEENS_WINDOW_PROGRAM, "queens-window", "--fd", "3", "--pid", pid.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(ends[1]);
  hostlink::reader in;
  char k = 0;
  std::string payload;
  char block[4096];
  bool up = false;
  for (ssize_t n = 0; !up && (n = ::recv(ends[0], block, sizeof block, 0)) > 0;) {
    in.feed(block, static_cast<std::size_t>(n));
    up = in.next(k, payload) && k == hostlink::ready;
  }
  if (up) {
    program(ends[0]);
    hostlink::send(ends[0], hostlink::shut);
  }
  ::close(ends[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(host, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return up && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

} // namespace

class WindowTest : public QObject {
  Q_OBJECT

private slots:
  void outputShownAsRecorded() {
    ConsoleText text;
    ConsoleView view(text);
    view.show();
    text.append(QStringLiteral(" ==> "), false);
    text.append(QStringLiteral("\a"), true);
    text.append(QString(50000, QLatin1Char('x')), true);
    QTRY_COMPARE(view.toPlainText(), text.text()); // drawn at the next turn of the event loop
    QVERIFY(!view.toPlainText().contains(QChar(7)));
    QCOMPARE(view.textCursor().position(), text.text().size()); // the view follows
  }

  void returnDeliversWhatWasTyped() {
    prompted p;
    QTest::keyClicks(&p.view, QStringLiteral("1981"));
    QTest::keyClick(&p.view, Qt::Key_Return);
    QCOMPARE(p.lines.count(), 1);
    QCOMPARE(p.lines.at(0).at(0).toString(), QStringLiteral("1981"));
    QTRY_COMPARE(p.view.toPlainText(), QStringLiteral("\n Enter the first year ==> 1981\n"));
    QCOMPARE(p.alerts.count(), 0);
  }

  void backspaceStopsAtTheInputStart() {
    prompted p;
    QTest::keyClicks(&p.view, QStringLiteral("19"));
    for (int i = 0; i < 4; ++i) QTest::keyClick(&p.view, Qt::Key_Backspace);
    QTest::keyClicks(&p.view, QStringLiteral("7"));
    QTest::keyClick(&p.view, Qt::Key_Enter);
    QCOMPARE(p.lines.at(0).at(0).toString(), QStringLiteral("7"));
    QTRY_COMPARE(p.view.toPlainText(), QStringLiteral("\n Enter the first year ==> 7\n"));
    QCOMPARE(p.alerts.count(), 0);
  }

  void earlierTextRefusedWithTheAlert() {
    prompted p;
    QTest::keyClicks(&p.view, QStringLiteral("19"));
    QTextCursor c = p.view.textCursor();
    c.setPosition(3);
    p.view.setTextCursor(c);
    QTest::keyClicks(&p.view, QStringLiteral("x"));
    QTest::keyClick(&p.view, Qt::Key_Backspace);
    c.setPosition(2);
    c.setPosition(28, QTextCursor::KeepAnchor); // over the input start
    p.view.setTextCursor(c);
    p.view.cutSelection();
    p.view.clearSelection();
    QCOMPARE(p.alerts.count(), 4);
    QCOMPARE(p.alerts.at(0).at(0).toString(), ConsoleView::refusal());
    QVERIFY(ConsoleView::refusal().contains(QStringLiteral("can only be viewed and copied")));
    QCOMPARE(p.view.toPlainText(), QStringLiteral("\n Enter the first year ==> 19"));
    QTest::keyClick(&p.view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&p.view, Qt::Key_Return);
    QCOMPARE(p.lines.at(0).at(0).toString(), QStringLiteral("19"));
  }

  void pasteAndUndo() {
    prompted p;
    QApplication::clipboard()->setText(QStringLiteral("grid.coord\nsecond line"));
    p.view.pasteClipboard();
    QCOMPARE(p.text.text().mid(p.text.inputStart()), QStringLiteral("grid.coord"));
    QTest::keyClicks(&p.view, QStringLiteral("x"));
    p.view.undoEdit();
    p.view.undoEdit();
    QCOMPARE(p.text.text().mid(p.text.inputStart()), QString());
    p.view.undoEdit(); // nothing of the answer left: the line before is earlier text
    QCOMPARE(p.alerts.count(), 1);
  }

  void endOfInputKeys_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+D") << int(Qt::Key_D);
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Enter);
  }
  void endOfInputKeys() {
    QFETCH(int, key);
    prompted p;
    QTest::keyClicks(&p.view, QStringLiteral("1981"));
    QTest::keyClick(&p.view, static_cast<Qt::Key>(key), Qt::ControlModifier);
    QCOMPARE(p.ends.count(), 1);
    QCOMPARE(p.lines.count(), 0);
    QVERIFY(!p.text.reading());
  }

  void keysWhileComputingAreDropped() {
    prompted p;
    QTest::keyClick(&p.view, Qt::Key_Return); // the answer is in; the program computes
    QCoreApplication::processEvents();
    const QString shown = p.view.toPlainText();
    QTest::keyClicks(&p.view, QStringLiteral("typed ahead"));
    QTest::keyClick(&p.view, Qt::Key_Backspace);
    QTest::keyClick(&p.view, Qt::Key_Return);
    QTest::keyClick(&p.view, Qt::Key_D, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QCOMPARE(p.view.toPlainText(), shown);
    QCOMPARE(p.lines.count(), 1);
    QCOMPARE(p.ends.count(), 0);
    QCOMPARE(p.alerts.count(), 0);
    p.view.beginInput();
    QTest::keyClicks(&p.view, QStringLiteral("2"));
    QTest::keyClick(&p.view, Qt::Key_Return);
    QCOMPARE(p.lines.at(1).at(0).toString(), QStringLiteral("2"));
  }

  void interruptKey() {
    prompted p;
    QTest::keyClick(&p.view, Qt::Key_Period, Qt::ControlModifier);
    QTest::keyClick(&p.view, Qt::Key_Return);
    QTest::keyClick(&p.view, Qt::Key_Period, Qt::ControlModifier); // while computing too
    QCOMPARE(p.interrupts.count(), 2);
    QCOMPARE(p.lines.count(), 1);
    QVERIFY(!p.view.toPlainText().contains(QLatin1Char('.')));
  }

  // The host takes records and line requests from the link and answers with
  // the typed line; a close at the pause delivers its line; at the end of
  // the run the text is saved where the settings say.
  void hostOverTheLink() {
    hosted h;
    linked &l = h.l;
    HostWindow &w = h.w;
    w.ready();
    char k = 0;
    std::string payload;
    QVERIFY(l.receive(k, payload));
    QCOMPARE(k, hostlink::ready);

    l.send(hostlink::show_line, "");
    l.send(hostlink::show_open, " Enter the first year ==> ");
    l.send(hostlink::take);
    QTRY_VERIFY(w.text().reading());
    QTest::keyClicks(&w.view(), QStringLiteral("1981"));
    QTest::keyClick(&w.view(), Qt::Key_Return);
    QVERIFY(l.receive(k, payload));
    QCOMPARE(k, hostlink::line);
    QCOMPARE(payload, "1981");

    l.send(hostlink::show_open, " ==> ");
    l.send(hostlink::take);
    QTRY_VERIFY(w.text().reading());
    QTest::keyClick(&w.view(), Qt::Key_D, Qt::ControlModifier);
    QVERIFY(l.receive(k, payload));
    QCOMPARE(k, hostlink::ended);

    l.send(hostlink::show_line, " *** stop Lorvantessim ***");
    l.send(hostlink::take_pause);
    QTRY_VERIFY(w.text().reading());
    w.close();
    QVERIFY(w.isVisible()); // the window waits for the run to end
    QVERIFY(l.receive(k, payload));
    QCOMPARE(k, hostlink::line);
    QCOMPARE(payload, "");

    l.send(hostlink::shut);
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(h.saved(),
             QByteArray("\n Enter the first year ==> 1981\n ==>  *** stop Lorvantessim ***\n\n"));
  }

  // A record far longer than what is kept: the view holds what the text
  // keeps, also when several such records come before it is drawn.
  void longRecordsDrawnWithinWhatIsKept() {
    ConsoleText text;
    ConsoleView view(text);
    view.show();
    text.append(QStringLiteral("first"), true);
    QTRY_COMPARE(view.toPlainText(), text.text());
    for (char c : {'a', 'b', 'c'}) text.append(QString(3000000, QLatin1Char(c)), true);
    QTRY_COMPARE(view.toPlainText(), text.text());
    QVERIFY(view.document()->characterCount() <= ConsoleText::keep + 1);
    text.append(QStringLiteral("last"), true);
    QTRY_COMPARE(view.toPlainText(), text.text());
  }

  // A record of ten million bytes, in messages of what one carries, costs
  // the host program little more than a short one.
  void longRecordInTheHostProgram() {
    const long small = hostpeak([](int fd) { hostlink::send(fd, hostlink::show_line, "x"); });
    const long large = hostpeak([](int fd) {
      const std::string piece(hostlink::largest_payload, 'x');
      for (int i = 0; i < 9; ++i) hostlink::send(fd, hostlink::show_open, piece);
      hostlink::send(fd, hostlink::show_line, piece);
    });
    QVERIFY(small > 0);
    QVERIFY(large > 0);
    QVERIFY2(large - small < 64 * 1024, qPrintable(QStringLiteral("%1 KiB against %2 KiB")
                                                        .arg(large)
                                                        .arg(small)));
  }

  // A header that promises more than a message carries: the peer does not
  // speak this link, and the window ends as at the link's end.
  void headerThatPromisesTooMuch() {
    hosted h;
    const char header[] = {hostlink::show_line, '\xff', '\xff', '\xff', '\xff'};
    QVERIFY(::send(h.l.ends[0], header, sizeof header, 0) == sizeof header);
    QTRY_VERIFY(!h.w.isVisible());
  }

  // The program's diagnostics stand below the console text, apart from it:
  // not in the text that is saved, trimmed or typed into.
  void diagnosticsApartFromTheConsoleText() {
    hosted h;
    linked &l = h.l;
    HostWindow &w = h.w;
    QVERIFY(w.messages().isHidden());
    l.send(hostlink::show_line, " Number of grid points to process:    91");
    l.send(hostlink::diagnostic, "queens: grid.monthly, line 2: the year is 1981, not 1980");
    l.send(hostlink::diagnostic, "queens: 3 grid points have no neighbour");
    l.send(hostlink::show_open, " ==> ");
    l.send(hostlink::take);
    QTRY_VERIFY(w.text().reading());
    QVERIFY(w.messages().isVisible());
    QCOMPARE(w.messages().toPlainText(),
             QStringLiteral("queens: grid.monthly, line 2: the year is 1981, not 1980\n"
                            "queens: 3 grid points have no neighbour"));
    QVERIFY(w.messages().height() < w.view().height());
    QVERIFY(w.view().hasFocus() || !w.messages().hasFocus());
    QTest::keyClicks(&w.view(), QStringLiteral("1"));
    QTest::keyClick(&w.view(), Qt::Key_Return);
    char k = 0;
    std::string payload;
    QVERIFY(l.receive(k, payload));
    QCOMPARE(payload, "1");
    l.send(hostlink::shut);
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(h.saved(), QByteArray(" Number of grid points to process:    91\n ==> 1\n"));
  }

  // An answer longer than one message carries is refused with its alert and
  // stays to be edited.
  void answerLongerThanAMessage() {
    prompted p;
    QApplication::clipboard()->setText(QString(ConsoleView::longestAnswer + 1, QLatin1Char('x')));
    p.view.pasteClipboard();
    QTest::keyClick(&p.view, Qt::Key_Return);
    QCOMPARE(p.lines.count(), 0);
    QCOMPARE(p.alerts.count(), 1);
    QCOMPARE(p.alerts.at(0).at(0).toString(), ConsoleView::tooLong());
    QVERIFY(p.text.reading());
    p.view.undoEdit();
    QTest::keyClicks(&p.view, QStringLiteral("7"));
    QTest::keyClick(&p.view, Qt::Key_Return);
    QCOMPARE(p.lines.at(0).at(0).toString(), QStringLiteral("7"));
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
