#pragma once

#include "core/ShellServices.h"

#include <QStringList>

// The registered mailto command of the desktop: the default handler of
// x-scheme-handler/mailto as xdg-mime names it, read from its desktop file.
// The Exec program is resolved to an absolute path and given in double quotes,
// followed by the remaining Exec arguments. Field codes (%u, %U, %f, ...) are
// dropped: the command is a program to start, never filled with an address.
class TLinuxMailtoRegistry : public TMailtoRegistry {
public:
  QString MailtoCommand() const override;

  // The desktop file of a desktop file id in the XDG data folders, or "".
  static QString FindDesktopFile(const QString &desktopId);
  // The Exec value of a desktop file's main group, or "" (also when Hidden).
  static QString ExecOf(const QString &desktopFile);
  // An Exec value split into its arguments, quotes and escapes undone, field
  // codes dropped; empty when the quoting is broken.
  static QStringList SplitExec(const QString &exec);

  // How long xdg-mime may take.
  static constexpr int TimeoutMs = 5000;
};
