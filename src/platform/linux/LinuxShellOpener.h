#pragma once

#include "core/ShellServices.h"

// An executable file is started directly, without a shell and without
// arguments; anything else goes to the desktop's opener (xdg-open).
class TLinuxShellOpener : public TShellOpener {
public:
  bool Open(const QString &target) override;
  bool Start(const QString &program, const QStringList &arguments,
             const QMap<QString, QString> &environment) override;
};
