#pragma once

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

// The environment of the tray program run offscreen in home: a private
// runtime folder of its own (the single-instance socket lives there) and no
// session bus, so it never reaches the user's own keyring or notification
// service. Empty when the runtime folder could not be made.
inline QProcessEnvironment OffscreenEnvironment(const TTempHome &home) {
  const QString runtime = home.Path() + QStringLiteral("/run");
  if (!QDir().mkpath(runtime) ||
      !QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
    return {};
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
  return env;
}
