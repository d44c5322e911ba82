// The window's settings: a settings file in the user's configuration folder,
// and environment variables that override it.
#pragma once

#include <QProcessEnvironment>
#include <QString>

struct WindowSettings {
  QString font = QStringLiteral("Monospace"); // the font family
  int size = 11;                              // in points
  QString title = QStringLiteral("queens");   // the window's, and Save's proposed file name
  QString saveAtEnd;                          // the text is saved here at the end; empty: not
  bool trace = false;                         // each line request noted on standard error
};

// $XDG_CONFIG_HOME/queens/window.conf, or ~/.config/queens/window.conf.
QString settingsFile();

// The settings in `file` (an absent one leaves the defaults), then the
// variables of `env` over them.
WindowSettings loadSettings(const QString &file, const QProcessEnvironment &env);

// Keeps a font chosen from the menus for the next run.
void storeFont(const QString &file, const QString &family, int size);
