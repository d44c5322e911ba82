// The window's settings: file, then environment.
#include "console/window/windowsettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// Both bounds are accepted; a size outside them is ignored, not clamped, so 97 leaves the earlier
// size in place.
constexpr int smallest = 4;
constexpr int largest = 96;

// Empty text or text that is not a whole number fails the conversion, so an absent key or variable
// changes nothing.
void takeSize(WindowSettings &s, const QString &text) {
  bool ok = false;
  const int size = text.toInt(&ok);
  if (ok && size >= smallest && size <= largest) s.size = size;
}

// Empty counts as not given: a variable set to nothing cannot clear a value from the file.
void takeText(QString &to, const QString &text) {
  if (!text.isEmpty()) to = text;
}

} // namespace

QString settingsFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/queens/window.conf");
}

WindowSettings loadSettings(const QString &file, const QProcessEnvironment &env) {
  WindowSettings s;
  QSettings stored(file, QSettings::IniFormat);
  // The file is read before the environment because the last accepted value wins.
  takeText(s.font, stored.value(QStringLiteral("font")).toString());
  takeSize(s, stored.value(QStringLiteral("size")).toString());
  takeText(s.title, stored.value(QStringLiteral("title")).toString());
  takeText(s.saveAtEnd, stored.value(QStringLiteral("save")).toString());
  takeText(s.font, env.value(QStringLiteral("QUEENS_CONSOLE_FONT")));
  takeSize(s, env.value(QStringLiteral("QUEENS_CONSOLE_SIZE")));
  takeText(s.title, env.value(QStringLiteral("QUEENS_CONSOLE_TITLE")));
  takeText(s.saveAtEnd, env.value(QStringLiteral("QUEENS_CONSOLE_SAVE")));
  // Any non-empty value turns this on, even "0"; the file has no say.
  s.trace = !env.value(QStringLiteral("QUEENS_CONSOLE_TRACE")).isEmpty();
  return s;
}

// The size is stored unchecked; loadSettings applies the limits. Other keys in the file stay, and
// the write happens at the latest when `stored` is destroyed.
void storeFont(const QString &file, const QString &family, int size) {
  QSettings stored(file, QSettings::IniFormat);
  stored.setValue(QStringLiteral("font"), family);
  stored.setValue(QStringLiteral("size"), size);
}
