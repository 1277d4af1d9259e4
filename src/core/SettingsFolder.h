#pragma once

#include <QString>
#include <QStringList>

// The only special folder the program asks for: the per-user, non-roaming
// application-data folder.
constexpr int CSIDL_LOCAL_APPDATA = 28;

// File-system path of a special folder, or an empty text when none can be
// given. On Linux number 28 maps to the generic data location
// (normally ~/.local/share).
QString GetSpecialFolderPath(int csidl);

// The settings folder, "<local app data>/Kestrune/Vandrel/", always with a
// trailing separator. Creates it with its missing parents (mode 0700 for the
// folders created) on every call. Returns an empty text on any failure.
QString GetSettingsFolder();

// The program settings file: the settings folder plus the running executable's
// base name with ".ini" (vandrel -> vandrel.ini).
QString GetSettingsFileName();

// Same, for an explicit executable name (used by tools that share the tray
// program's settings file).
QString GetSettingsFileNameFor(const QString &executableName);

// "Account items/" and "Notification items/" inside the settings folder,
// with trailing separators. Created on demand like the settings folder.
QString GetAccountItemsFolder();
QString GetNotificationItemsFolder();
// Where each account's handled and alerted message identities are kept.
QString GetMessageRecordsFolder();

// Takes group and other users' rights away from the settings folder and
// everything in it (folders 0700, files without group/other bits); symbolic
// links are neither followed nor changed. Returns the paths whose mode it
// changed, so that a start can say so once.
QStringList MakeSettingsFolderPrivate();

// Overrides the settings folder for this process (vandrel-check
// --settings-dir). An empty text restores the default.
void SetSettingsFolderOverride(const QString &folder);
