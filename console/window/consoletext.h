// The console text and its input start, apart from any widget: output
// appended and trimmed, the protected start of the answer being typed, the
// edits after it, and the delivery of a line.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ConsoleText : public QObject {
  Q_OBJECT

public:
  // The most recent characters kept; earlier text goes in pieces of `piece`.
  static constexpr qsizetype keep = 30720;
  static constexpr qsizetype piece = 2048;

  // What became of an edit.
  enum class Edit {
    done,
    stopped,   // nothing to do: Backspace at the input start, Delete at the end
    refused,   // it would change text that was there when the input was requested
    discarded, // no line is awaited
  };

  const QString &text() const { return content; }
  bool reading() const { return start >= 0; }
  // Where the answer being typed begins; -1 while no line is awaited.
  qsizetype inputStart() const { return start; }

  // Appends a record's text, and a line end unless it was left open. A bell
  // is not kept: it rings.
  void append(QString record, bool lineEnd);

  // A line is awaited: the answer begins at the end of the text.
  void beginInput();
  // Replaces the characters [from, to) by `typed`.
  Edit replace(qsizetype from, qsizetype to, const QString &typed);
  // Backspace and Delete at a cursor with no selection.
  Edit backspace(qsizetype cursor);
  Edit deleteForward(qsizetype cursor);
  // Takes back the last edit of the answer being typed.
  Edit undo();
  // Return: the characters from the input start to the end; the line end
  // stays in the text.
  QString deliver();
  // The end-of-input key: nothing is delivered, what was typed stays shown.
  void endInput();

signals:
  // The text from `at` lost `removed` characters and gained `added`.
  void changed(qsizetype at, qsizetype removed, const QString &added);
  // The first `removed` characters went to keep the text within its size.
  void trimmed(qsizetype removed);
  void bell();

private:
  void edit(qsizetype at, qsizetype removed, const QString &added);

  QString content;
  qsizetype start = -1;
  QStringList undone; // the answer as it stood before each of its edits
};
