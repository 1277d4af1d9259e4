#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Gives a test its own home: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point into
// a fresh temporary folder (nothing inside it is created), and the settings
// folder override is cleared. Everything is put back on destruction.
class TTempHome {
public:
  TTempHome();
  ~TTempHome();
  TTempHome(const TTempHome &) = delete;
  TTempHome &operator=(const TTempHome &) = delete;

  bool IsValid() const { return FDir.isValid(); }
  QString Path() const { return FDir.path(); }
  QString DataHome() const { return FDir.path() + QStringLiteral("/.local/share"); }
  QString ConfigHome() const { return FDir.path() + QStringLiteral("/.config"); }
  // Where the settings folder lands under this home.
  QString SettingsFolder() const { return DataHome() + QStringLiteral("/Kestrune/Vandrel/"); }

private:
  struct TSaved {
    const char *Name;
    bool WasSet;
    QByteArray Value;
  };
  QTemporaryDir FDir;
  TSaved FSaved[3];
};
