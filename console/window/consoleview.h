// The console widget: shows the console text and turns keys and the Edit
// menu into edits of it, within what the text allows.
#pragma once

#include <QPlainTextEdit>

#include "console/hostlink.h"
#include "console/window/consoletext.h"

class ConsoleView : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit ConsoleView(ConsoleText &text, QWidget *parent = nullptr);

  // The longest answer in bytes (UTF-8): what one message to the program carries.
  static constexpr qsizetype longestAnswer = console::hostlink::largest_payload;

  // The alert for an edit of text that was there when the input was requested.
  static QString refusal();
  // The alert for Return after an answer longer than longestAnswer.
  static QString tooLong();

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
  bool documentGoes() const;
  void mirror(qsizetype at, qsizetype removed, const QString &added);
  void trim(qsizetype removed);
  void redraw();
  void flush();
  void typeText(const QString &typed);
  void outcome(ConsoleText::Edit e);
  void follow();

  ConsoleText &model;
  // Output is drawn once per turn of the event loop, not record by record:
  // the text appended, and the characters trimmed from the beginning, since.
  // The document and `appended` less the first `trimmed` characters are the
  // model's text.
  QString appended;
  qsizetype trimmed = 0;
  bool flushQueued = false;
};
