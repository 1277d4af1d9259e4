#pragma once

#include <QStringList>

// True when the first argument after the program is exactly "-startminimized";
// any other first argument and all later ones are ignored.
inline bool StartMinimized(const QStringList &arguments) {
  return arguments.size() > 1 && arguments.at(1) == QStringLiteral("-startminimized");
}
