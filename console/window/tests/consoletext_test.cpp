// The console text without a screen: output, the trim, the protected input
// start, the delivery of a line; and the settings.
#include <QProcessEnvironment>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "console/window/consoletext.h"
#include "console/window/windowsettings.h"

using Edit = ConsoleText::Edit;

// Checks the console text model through its public calls and signals, with no widget, and then the
// loading and storing of settings. Qt Test runs each private slot as a test of its own, with a
// fresh ConsoleText, except that a slot ending in _data supplies the rows for the slot of the same
// name. Most cases append a prompt, begin input, edit by absolute position and compare the whole
// text, so a change in the wrong place shows up as well as a wrong result.
class ConsoleTextTest : public QObject {
  Q_OBJECT

private slots:
  void recordsWithAndWithoutLineEnds() {
    ConsoleText t;
    // An empty record with a line end still gives an empty line.
    t.append(QString(), true);
    t.append(QStringLiteral(" Enter the first year"), false);
    t.append(QStringLiteral(" ==> "), false);
    QCOMPARE(t.text(), QStringLiteral("\n Enter the first year ==> "));
    t.append(QString(), true);
    t.append(QStringLiteral("next"), true);
    QCOMPARE(t.text(), QStringLiteral("\n Enter the first year ==> \nnext\n"));
  }

  void bellRingsAndIsNotKept() {
    ConsoleText t;
    QSignalSpy bells(&t, &ConsoleText::bell);
    t.append(QStringLiteral("a\ab\a"), true);
    QCOMPARE(t.text(), QStringLiteral("ab\n"));
    // A record with two bells rings once: the signal is sent per record, not per bell.
    QCOMPARE(bells.count(), 1);
    t.append(QStringLiteral("quiet"), false);
    QCOMPARE(bells.count(), 1);
  }

  // The text is filled to `before` characters, then a record of `record`
  // characters (no line end) comes; `removed` characters go from the
  // beginning, in whole pieces.
  void trimInPieces_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("removed");
    // 30000 + 720 is just the 30720 kept, so nothing goes; one character more costs a whole piece
    // of 2048.
    QTest::newRow("exactly full") << 30000 << 720 << 0;
    QTest::newRow("one past") << 30720 << 1 << 2048;
    QTest::newRow("one piece's worth past") << 30720 << 2048 << 2048;
    // 2049 too many needs two pieces, 4096.
    QTest::newRow("just over one piece past") << 30720 << 2049 << 4096;
    // 39290 too many rounds up to 20 pieces, 40960. The 10 earlier characters go first and the
    // other 40950 come off the record, leaving 29050.
    QTest::newRow("a record larger than the window") << 10 << 70000 << 40960;
    // 9969380 too many rounds up to 4868 pieces, which leaves 30436 characters.
    QTest::newRow("ten million characters") << 100 << 10000000 << 9969664;
  }
  void trimInPieces() {
    // QFETCH finds a column by the variable's name, so the names here must match those in the data
    // slot.
    QFETCH(int, before);
    QFETCH(int, record);
    QFETCH(int, removed);
    ConsoleText t;
    QString all;
    // A running alphabet, so that text cut at the wrong place differs from what is expected.
    for (int i = 0; i < before + record; ++i) all += QChar(u'a' + i % 26);
    t.append(all.left(before), false);
    // The spies are made after the filling append and count the signals of the tested record only.
    QSignalSpy trims(&t, &ConsoleText::trimmed);
    QSignalSpy changes(&t, &ConsoleText::changed);
    t.append(all.mid(before), false);
    QCOMPARE(t.text(), all.mid(removed));
    // However many pieces go, trimmed is sent once.
    QCOMPARE(trims.count(), removed > 0 ? 1 : 0);
    QVERIFY(t.text().size() <= ConsoleText::keep);
    // What goes in is only what is kept of the record.
    QCOMPARE(changes.count(), 1);
    // The third argument of changed is the text added.
    QVERIFY(changes.at(0).at(2).toString().size() <= ConsoleText::keep);
  }

  void typedAfterTheInputStartOnly() {
    ConsoleText t;
    t.append(QStringLiteral(" prompt ==> "), false);
    QCOMPARE(t.replace(0, 0, QStringLiteral("x")), Edit::discarded); // no line awaited
    t.beginInput();
    // The prompt is 12 characters long, so the answer begins at position 12.
    QCOMPARE(t.inputStart(), 12);
    QCOMPARE(t.replace(12, 12, QStringLiteral("ab")), Edit::done);
    QCOMPARE(t.replace(3, 3, QStringLiteral("x")), Edit::refused);
    QCOMPARE(t.replace(11, 13, QString()), Edit::refused); // a selection over the start
    // Delete at 11 would take the prompt's last character, just before the input start.
    QCOMPARE(t.deleteForward(11), Edit::refused);
    QCOMPARE(t.backspace(5), Edit::refused);
    QCOMPARE(t.text(), QStringLiteral(" prompt ==> ab"));
  }

  void backspaceStopsAtTheInputStart() {
    ConsoleText t;
    t.append(QStringLiteral("==> "), false);
    t.beginInput();
    t.replace(4, 4, QStringLiteral("ab"));
    QCOMPARE(t.backspace(6), Edit::done);
    QCOMPARE(t.backspace(5), Edit::done);
    // The answer is empty again: Backspace stands at the input start and Delete at the end of the
    // text, and both stop without a refusal.
    QCOMPARE(t.backspace(4), Edit::stopped);
    QCOMPARE(t.deleteForward(4), Edit::stopped);
    QCOMPARE(t.text(), QStringLiteral("==> "));
  }

  void returnDeliversTheLine() {
    ConsoleText t;
    t.append(QStringLiteral("==> "), false);
    t.beginInput();
    t.replace(4, 4, QStringLiteral("grid.coord"));
    QCOMPARE(t.deliver(), QStringLiteral("grid.coord"));
    // Delivery ends the reading, so another beginInput is needed before the next line.
    QVERIFY(!t.reading());
    QCOMPARE(t.text(), QStringLiteral("==> grid.coord\n"));
    t.beginInput();
    QCOMPARE(t.deliver(), QString()); // an empty line is a line
    QCOMPARE(t.text(), QStringLiteral("==> grid.coord\n\n"));
  }

  void endOfInputDeliversNothing() {
    ConsoleText t;
    t.append(QStringLiteral("==> "), false);
    t.beginInput();
    t.replace(4, 4, QStringLiteral("19"));
    // Unlike deliver, this adds no line end and returns nothing.
    t.endInput();
    QVERIFY(!t.reading());
    QCOMPARE(t.replace(6, 6, QStringLiteral("x")), Edit::discarded);
    QCOMPARE(t.text(), QStringLiteral("==> 19"));
  }

  void undoWithinTheAnswer() {
    ConsoleText t;
    t.beginInput();
    t.replace(0, 0, QStringLiteral("ab"));
    t.replace(2, 2, QStringLiteral("c"));
    t.backspace(3);
    // The three edits saved the answers before them: empty, "ab" and "abc". Undo takes the last
    // first, so the text goes back to "abc", then "ab", then empty.
    QCOMPARE(t.undo(), Edit::done);
    QCOMPARE(t.text(), QStringLiteral("abc"));
    QCOMPARE(t.undo(), Edit::done);
    QCOMPARE(t.undo(), Edit::done);
    QCOMPARE(t.text(), QString());
    QCOMPARE(t.undo(), Edit::refused);
    t.replace(0, 0, QStringLiteral("1"));
    t.deliver();
    QCOMPARE(t.undo(), Edit::refused); // the delivered line is earlier text now
    QCOMPARE(t.text(), QStringLiteral("1\n"));
  }

  void settingsFileThenEnvironment() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("window.conf"));
    // An empty environment, not the system's, so variables set where the test runs cannot change
    // the result.
    QProcessEnvironment none;
    QCOMPARE(loadSettings(file, none).title, QStringLiteral("queens")); // no file: the defaults
    QCOMPARE(loadSettings(file, none).size, 11);
    QVERIFY(loadSettings(file, none).saveAtEnd.isEmpty());
    {
      // The block ends the life of this object, which writes its values to the file before
      // loadSettings reads it.
      QSettings stored(file, QSettings::IniFormat);
      stored.setValue(QStringLiteral("font"), QStringLiteral("DejaVu Sans Mono"));
      stored.setValue(QStringLiteral("size"), 14);
      stored.setValue(QStringLiteral("title"), QStringLiteral("smoothing"));
      stored.setValue(QStringLiteral("save"), QStringLiteral("console.txt"));
    }
    WindowSettings s = loadSettings(file, none);
    QCOMPARE(s.font, QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(s.size, 14);
    QCOMPARE(s.title, QStringLiteral("smoothing"));
    QCOMPARE(s.saveAtEnd, QStringLiteral("console.txt"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUEENS_CONSOLE_SIZE"), QStringLiteral("20"));
    env.insert(QStringLiteral("QUEENS_CONSOLE_SAVE"), QStringLiteral("run.txt"));
    env.insert(QStringLiteral("QUEENS_CONSOLE_TITLE"), QStringLiteral("run 7"));
    s = loadSettings(file, env);
    // The font has no variable set, so the file's value stays; those set in the environment win
    // over the file.
    QCOMPARE(s.font, QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(s.size, 20);
    QCOMPARE(s.title, QStringLiteral("run 7"));
    QCOMPARE(s.saveAtEnd, QStringLiteral("run.txt"));
    env.insert(QStringLiteral("QUEENS_CONSOLE_SIZE"), QStringLiteral("big")); // not a size: ignored
    // The size falls back to the file's 14, not to the default 11.
    QCOMPARE(loadSettings(file, env).size, 14);
    storeFont(file, QStringLiteral("Monospace"), 9);
    QCOMPARE(loadSettings(file, none).size, 9);
    QCOMPARE(loadSettings(file, none).title, QStringLiteral("smoothing")); // the rest kept
  }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is declared in this source and not in a header.
QTEST_GUILESS_MAIN(ConsoleTextTest)
#include "consoletext_test.moc"
