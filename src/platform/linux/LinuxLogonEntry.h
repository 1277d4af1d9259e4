#pragma once

#include "core/ShellServices.h"

// The logon entry as an XDG autostart file, "Vandrel.desktop" in
// $XDG_CONFIG_HOME/autostart (normally ~/.config/autostart). It counts as
// present unless the desktop switched it off (Hidden=true or
// X-GNOME-Autostart-enabled=false); writing it keeps the keys we do not own.
class TLinuxLogonEntry : public TLogonEntry {
public:
  bool Exists() const override;
  void Write(const QString &programPath) override;
  void Remove() override;

  // Where the entry lives now (follows XDG_CONFIG_HOME).
  static QString FilePath();
  // The Exec value that starts programPath with "-startminimized", escaped for
  // a desktop file.
  static QString ExecValue(const QString &programPath);
};
