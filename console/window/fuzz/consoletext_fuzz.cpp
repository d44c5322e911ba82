// libFuzzer target: records going into the window's console text, between
// answers typed, delivered and ended. The input is a list of steps, each a
// byte that says which and the bytes it takes. After every step the text
// drawn from the model's signals alone is the model's text; after every
// record the text is what appending the whole record and then trimming in
// whole pieces would leave, within what is kept, and no more than that went
// in.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/window/consoletext.h"

namespace {

// The input, taken a byte or two at a time; zeros once it is used up.
struct steps {
  const std::uint8_t *data;
  std::size_t size;
  std::size_t at = 0;
  bool done() const { return at >= size; }
  unsigned byte() { return at < size ? data[at++] : 0u; }
  unsigned twobytes() { return byte() << 8 | byte(); }
};

// The plain rule: the whole record in, then the earliest text out in whole
// pieces, as few as bring it within what is kept.
void plainappend(QString &text, qsizetype &start, QString record, bool lineEnd) {
  record.remove(QChar(7));
  if (lineEnd) record += QChar('\n');
  text += record;
  if (text.size() <= ConsoleText::keep) return;
  const qsizetype over = text.size() - ConsoleText::keep;
  const qsizetype cut = (over + ConsoleText::piece - 1) / ConsoleText::piece * ConsoleText::piece;
  text.remove(0, cut);
  if (start >= 0) start = std::max<qsizetype>(0, start - cut);
}

// A record of `length` characters from a pattern of up to four of the
// input's bytes, bells and line feeds among them.
QString record(steps &in, qsizetype length) {
  QString pattern;
  for (unsigned n = in.byte() % 4 + 1; n > 0; --n) pattern += QChar(in.byte() % 96 + 7);
  QString r;
  r.reserve(length);
  while (r.size() < length) r += pattern;
  r.truncate(length);
  return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  ConsoleText t;
  QString drawn; // the model's text as its signals tell it
  qsizetype largestin = 0;
  QObject::connect(&t, &ConsoleText::changed, [&](qsizetype at, qsizetype removed, const QString &added) {
    drawn.replace(at, removed, added);
    largestin = std::max(largestin, added.size());
  });
  QObject::connect(&t, &ConsoleText::trimmed, [&](qsizetype removed) { drawn.remove(0, removed); });
  steps in{data, size};
  while (!in.done()) {
    const unsigned what = in.byte();
    switch (what % 8) {
    case 0:
    case 1: {
      // Up to three times what is kept.
      const qsizetype length = static_cast<qsizetype>(in.twobytes() % (3 * ConsoleText::keep + 1));
      const QString r = record(in, length);
      const bool lineEnd = what & 8;
      QString expected = t.text();
      qsizetype start = t.inputStart();
      plainappend(expected, start, r, lineEnd);
      largestin = 0;
      t.append(r, lineEnd);
      if (t.text() != expected || t.inputStart() != start) std::abort();
      if (t.text().size() > ConsoleText::keep || largestin > ConsoleText::keep) std::abort();
      break;
    }
    case 2: t.beginInput(); break;
    case 3: {
      const qsizetype from = t.inputStart() + static_cast<qsizetype>(in.byte() % 8);
      const qsizetype to = std::min(from + static_cast<qsizetype>(in.byte() % 4), t.text().size());
      if (from <= t.text().size()) t.replace(from, to, record(in, in.byte() % 8));
      break;
    }
    case 4: t.backspace(t.text().size()); break;
    case 5: t.undo(); break;
    case 6:
      if (t.reading()) t.deliver();
      break;
    case 7: t.endInput(); break;
    }
    if (drawn != t.text()) std::abort();
    if (t.reading() && (t.inputStart() < 0 || t.inputStart() > t.text().size())) std::abort();
  }
  return 0;
}
