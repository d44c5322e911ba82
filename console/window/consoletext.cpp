// The console text: output, the trim of its beginning, the answer being typed.
#include "console/window/consoletext.h"

// Holds the text and announces its changes. Additions and replacements go through edit, which
// alters the string before it emits, so a slot reading text() sees the new state; append then
// trims the beginning and moves start back by the same count. While a line is awaited, the answer
// runs from start to the end.
void ConsoleText::edit(qsizetype at, qsizetype removed, const QString &added) {
  content.replace(at, removed, added);
  emit changed(at, removed, added);
}

void ConsoleText::append(QString record, bool lineEnd) {
  if (record.contains(QChar(7))) {
    record.remove(QChar(7));
    emit bell();
  }
  if (lineEnd) record += QChar('\n');
  // The text is trimmed to what is kept before the record goes in, in whole
  // pieces, as few as bring it within the size: a record longer than what
  // is kept loses its beginning with the whole earlier text.
  const qsizetype over = content.size() + record.size() - keep;
  if (over > 0) {
    const qsizetype cut = (over + piece - 1) / piece * piece;
    const qsizetype earlier = std::min(cut, content.size());
    content.remove(0, earlier);
    record.remove(0, cut - earlier);
    if (earlier > 0) emit trimmed(earlier);
    if (start >= 0) start = std::max<qsizetype>(0, start - earlier);
  }
  edit(content.size(), 0, record);
}

void ConsoleText::beginInput() {
  start = content.size();
  undone.clear();
}

ConsoleText::Edit ConsoleText::replace(qsizetype from, qsizetype to, const QString &typed) {
  if (!reading()) return Edit::discarded;
  if (from < start) return Edit::refused;
  if (from == to && typed.isEmpty()) return Edit::stopped;
  undone.append(content.mid(start));
  edit(from, to - from, typed);
  return Edit::done;
}

ConsoleText::Edit ConsoleText::backspace(qsizetype cursor) {
  if (reading() && cursor == start) return Edit::stopped;
  qsizetype from = cursor - 1;
  // A surrogate pair is one character to the user; taking half would leave an invalid string.
  if (from > 0 && content[from].isLowSurrogate() && content[from - 1].isHighSurrogate()) --from;
  return replace(from, cursor, QString());
}

ConsoleText::Edit ConsoleText::deleteForward(qsizetype cursor) {
  qsizetype to = std::min(cursor + 1, content.size());
  if (to < content.size() && content[to].isLowSurrogate()) ++to;
  return replace(cursor, to, QString());
}

ConsoleText::Edit ConsoleText::undo() {
  if (!reading() || undone.isEmpty()) return Edit::refused;
  edit(start, content.size() - start, undone.takeLast());
  return Edit::done;
}

QString ConsoleText::deliver() {
  const QString line = content.mid(start);
  // Cleared before the line end is added, so that the view's mirror queues it as output instead of
  // drawing it as an edit.
  start = -1;
  undone.clear();
  edit(content.size(), 0, QStringLiteral("\n"));
  return line;
}

void ConsoleText::endInput() {
  start = -1;
  undone.clear();
}
