// The console widget. The document is a mirror of the console text, changed
// only through it; the widget's own editing is off, so only selection,
// scrolling and copying reach the base class.
#include "console/window/consoleview.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

// Draws the console text held by the model and turns keys, pastes and input method text into
// requests to change it. A request goes to the model, whose signals come back to trim and mirror,
// and these bring the document up to date. Output is collected and drawn by a queued flush, while
// edits of an answer are drawn at once, after a flush, so that cursor positions in the document
// are positions in the model's text.
ConsoleView::ConsoleView(ConsoleText &text, QWidget *parent) : QPlainTextEdit(parent), model(text) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Comes after setReadOnly, which turns the attribute off; without it no committed text would
  // reach inputMethodEvent.
  setAttribute(Qt::WA_InputMethodEnabled, true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setPlainText(model.text());
  connect(&model, &ConsoleText::changed, this, &ConsoleView::mirror);
  connect(&model, &ConsoleText::trimmed, this, &ConsoleView::trim);
  connect(&model, &ConsoleText::bell, this, [] { QApplication::beep(); });
}

QString ConsoleView::refusal() {
  return tr("Text already in the window when the input was requested can only be viewed "
            "and copied.");
}

// The earliest text to go reaches past the document: what is drawn then is
// the model's text itself, which holds no more than is kept.
bool ConsoleView::documentGoes() const {
  // The count includes the separator that closes the last block, hence the 1 taken off. With 10
  // characters drawn and a record of 70000 coming, the model reports 10 trimmed, and 10 >= 11 - 1
  // holds.
  return trimmed > 0 && trimmed >= document()->characterCount() - 1;
}

QString ConsoleView::tooLong() {
  return tr("An answer is at most %1 bytes long.").arg(longestAnswer);
}

void ConsoleView::mirror(qsizetype at, qsizetype removed, const QString &added) {
  const bool whole = documentGoes();
  // Text added at the end while no line is awaited is output, and can wait for the flush. The line
  // end from deliver comes this way too, since the model stops reading before it adds it.
  if (removed == 0 && at + added.size() == model.text().size() && !model.reading()) {
    if (whole) {
      // Nothing need be collected: trimmed still covers the document at the next flush, which then
      // redraws from the model.
      appended.clear();
    } else {
      appended += added;
    }
    if (!flushQueued) {
      flushQueued = true;
      QTimer::singleShot(0, this, &ConsoleView::flush);
    }
    return;
  }
  if (whole) {
    redraw();
  } else {
    // The position counts in the model's text as already trimmed, so pending output and trims must
    // reach the document first.
    flush();
    QTextCursor c(document());
    c.setPosition(static_cast<int>(at));
    c.setPosition(static_cast<int>(at + removed), QTextCursor::KeepAnchor);
    c.insertText(added);
  }
  QTextCursor shown = textCursor();
  shown.setPosition(static_cast<int>(at + added.size()));
  setTextCursor(shown);
  if (at + added.size() == model.text().size()) follow();
}

void ConsoleView::trim(qsizetype removed) { trimmed += removed; }

void ConsoleView::redraw() {
  setPlainText(model.text());
  appended.clear();
  trimmed = 0;
}

void ConsoleView::flush() {
  flushQueued = false;
  // A flush called directly leaves the queued one pending; that one may find nothing to do, and
  // returns before follow can move the cursor or drop a selection.
  if (appended.isEmpty() && trimmed == 0) return;
  if (documentGoes()) {
    redraw();
  } else {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    c.insertText(appended);
    if (trimmed > 0) {
      c.setPosition(0);
      c.setPosition(static_cast<int>(trimmed), QTextCursor::KeepAnchor);
      c.removeSelectedText();
    }
    appended.clear();
    trimmed = 0;
  }
  follow();
}

void ConsoleView::follow() {
  moveCursor(QTextCursor::End);
  ensureCursorVisible();
}

void ConsoleView::beginInput() {
  flush();
  model.beginInput();
  follow();
}

void ConsoleView::outcome(ConsoleText::Edit e) {
  if (e == ConsoleText::Edit::refused) {
    QApplication::beep();
    emit refused(refusal());
  }
}

void ConsoleView::typeText(const QString &typed) {
  const QTextCursor c = textCursor();
  outcome(model.replace(c.selectionStart(), c.selectionEnd(), typed));
}

void ConsoleView::undoEdit() {
  // Without a line awaited the model answers refused, which would raise the alert, so it is not
  // asked.
  if (model.reading()) outcome(model.undo());
}

void ConsoleView::cutSelection() {
  const QTextCursor c = textCursor();
  if (!c.hasSelection()) return;
  const QString cut = model.text().mid(c.selectionStart(), c.selectionEnd() - c.selectionStart());
  ConsoleText::Edit e = model.replace(c.selectionStart(), c.selectionEnd(), QString());
  // The clipboard changes only when the text really went; a refused cut leaves it as it was.
  if (e == ConsoleText::Edit::done) QApplication::clipboard()->setText(cut);
  outcome(e);
}

// A pasted text that runs over several lines gives its first one.
void ConsoleView::pasteClipboard() {
  QString pasted = QApplication::clipboard()->text();
  const qsizetype end = pasted.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  if (end >= 0) pasted.truncate(end);
  typeText(pasted);
}

void ConsoleView::clearSelection() {
  const QTextCursor c = textCursor();
  // With no selection, an empty edit at a cursor before the input start would be refused and raise
  // the alert.
  if (c.hasSelection()) typeText(QString());
}

void ConsoleView::keyPressEvent(QKeyEvent *e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  const int key = e->key();
  if (ctrl && key == Qt::Key_Period) {
    emit interruptRequested();
    return;
  }
  const bool lineKey = key == Qt::Key_Return || key == Qt::Key_Enter;
  const bool endKey = (ctrl && lineKey) || (ctrl && key == Qt::Key_D);
  const bool editKey = lineKey || endKey || key == Qt::Key_Backspace || key == Qt::Key_Delete ||
                       e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Cut) ||
                       e->matches(QKeySequence::Paste);
  const QString typed = e->text();
  const bool textKey = !ctrl && !typed.isEmpty() && (typed[0].isPrint() || typed[0] == '\t');
  if (!editKey && !textKey) {
    QPlainTextEdit::keyPressEvent(e); // moving, selecting, copying
    return;
  }
  if (!model.reading()) return; // keys typed while the program computes are dropped
  const QTextCursor c = textCursor();
  // Tested before lineKey, because Ctrl+Return is both.
  if (endKey) {
    model.endInput();
    emit inputEnded();
  } else if (lineKey) {
    // The limit counts UTF-8 bytes, not characters: a letter such as é takes two. An answer over
    // it is not delivered and stays open for editing.
    if (model.text().mid(model.inputStart()).toUtf8().size() > longestAnswer) {
      QApplication::beep();
      emit refused(tooLong());
    } else {
      emit lineTyped(model.deliver());
    }
  } else if (e->matches(QKeySequence::Undo)) {
    undoEdit();
  } else if (e->matches(QKeySequence::Cut)) {
    cutSelection();
  } else if (e->matches(QKeySequence::Paste)) {
    pasteClipboard();
  } else if (c.hasSelection() && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
    typeText(QString());
  } else if (key == Qt::Key_Backspace) {
    outcome(model.backspace(c.position()));
  } else if (key == Qt::Key_Delete) {
    outcome(model.deleteForward(c.position()));
  } else {
    typeText(typed);
  }
}

void ConsoleView::inputMethodEvent(QInputMethodEvent *e) {
  if (!e->commitString().isEmpty() && model.reading()) typeText(e->commitString());
  e->accept();
}
