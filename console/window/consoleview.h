// The console widget: shows the console text and turns keys and the Edit
// menu into edits of it, within what the text allows.
#pragma once

#include <QPlainTextEdit>

#include "console/window/consoletext.h"

class ConsoleView : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit ConsoleView(ConsoleText &text, QWidget *parent = nullptr);

  // The alert for an edit of text that was there when the input was requested.
  static QString refusal();

  // A line is awaited: the cursor goes to the input start.
  void beginInput();
  // The Edit menu's items other than Copy.
  void undoEdit();
  void cutSelection();
  void pasteClipboard();
  void clearSelection();

signals:
  void lineTyped(const QString &line);
  void inputEnded();
  void interruptRequested();
  void refused(const QString &alert);

protected:
  void keyPressEvent(QKeyEvent *e) override;
  void inputMethodEvent(QInputMethodEvent *e) override;

private:
  void mirror(qsizetype at, qsizetype removed, const QString &added);
  void trim(qsizetype removed);
  void flush();
  void typeText(const QString &typed);
  void outcome(ConsoleText::Edit e);
  void follow();

  ConsoleText &model;
  // Output is drawn once per turn of the event loop, not record by record:
  // the text appended, and the characters trimmed from the beginning, since.
  QString appended;
  qsizetype trimmed = 0;
  bool flushQueued = false;
};
