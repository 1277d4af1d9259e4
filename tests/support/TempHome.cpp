/*
 * The constructor saves, for each of the three variables, whether it was set and what its value
 * was, then points it into the temporary folder. The destructor puts back the saved value, or
 * unsets a variable that was unset before. The settings folder override is cleared at both ends.
 */
#include "support/TempHome.h"

#include "core/SettingsFolder.h"

#include <QFile>

TTempHome::TTempHome()
    : FSaved{{"HOME", false, {}}, {"XDG_DATA_HOME", false, {}}, {"XDG_CONFIG_HOME", false, {}}} {
  for (TSaved &saved : FSaved) {
    // WasSet is kept apart from Value because an unset variable and an empty one both give an
    // empty qgetenv.
    saved.WasSet = qEnvironmentVariableIsSet(saved.Name);
    saved.Value = qgetenv(saved.Name);
  }
  qputenv("HOME", QFile::encodeName(Path()));
  qputenv("XDG_DATA_HOME", QFile::encodeName(DataHome()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome()));
  SetSettingsFolderOverride(QString());
}

TTempHome::~TTempHome() {
  SetSettingsFolderOverride(QString());
  for (const TSaved &saved : FSaved) {
    if (saved.WasSet)
      qputenv(saved.Name, saved.Value);
    else
      qunsetenv(saved.Name);
  }
}
