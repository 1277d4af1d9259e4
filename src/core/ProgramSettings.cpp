/*
 * Maps the main window's settings and the forwarding settings onto keys of the settings file
 * through TIniFile's typed read and write calls. Each Load starts from defaults and overwrites
 * each field with its key's value where the key reads well. Each Save writes its fields between
 * BeginUpdate and EndUpdate, so the file is written once. The free functions read single keys that
 * are needed before any settings struct exists.
 */
#include "core/ProgramSettings.h"

#include "core/IniFile.h"

#include <algorithm>

namespace {
// Section names: the window geometry, State and "No splash screen" live under "Window", the
// interval, device and forwarding keys under "Settings", and scaling under "Display".
const QString SDisplay = QStringLiteral("Display");
const QString SWindow = QStringLiteral("Window");
const QString SSettings = QStringLiteral("Settings");

const QString KMinutes = QStringLiteral("Scan interval minutes");
const QString KSeconds = QStringLiteral("Scan interval seconds");
const QString KNoSplash = QStringLiteral("No splash screen");
const QString KAudioDevice = QStringLiteral("Notification audio device name");
const QString KSelectedItem = QStringLiteral("Selected item index");
const QString KAlertOnlyNew = QStringLiteral("Alert only about new e-mails");

const QString KFrom = QStringLiteral("E-mail from");
const QString KTo = QStringLiteral("E-mail to");
const QString KCC = QStringLiteral("E-mail cc");
const QString KSubject = QStringLiteral("E-mail subject");
} // namespace

// Copying defaults first keeps SelectedItemIndex, which Load never reads, at the caller's value.
TProgramSettings TProgramSettings::Load(const TIniFile &ini, const TProgramSettings &defaults) {
  TProgramSettings s = defaults;
  // Out-of-range stored values are pulled to the nearest bound: 0 minutes becomes 1, 90 becomes
  // 60, and -5 seconds becomes 0.
  s.ScanIntervalMinutes =
      std::clamp(ini.ReadInteger(SSettings, KMinutes, defaults.ScanIntervalMinutes), 1, 60);
  s.ScanIntervalSeconds =
      std::clamp(ini.ReadInteger(SSettings, KSeconds, defaults.ScanIntervalSeconds), 0, 59);
  s.X = ini.ReadInteger(SWindow, QStringLiteral("X"), defaults.X);
  s.Y = ini.ReadInteger(SWindow, QStringLiteral("Y"), defaults.Y);
  s.Width = ini.ReadInteger(SWindow, QStringLiteral("Width"), defaults.Width);
  s.Height = ini.ReadInteger(SWindow, QStringLiteral("Height"), defaults.Height);
  s.State = ini.ReadInteger(SWindow, QStringLiteral("State"), defaults.State);
  s.NoSplash = ini.ReadBool(SWindow, KNoSplash, defaults.NoSplash);
  s.AudioDeviceName = ini.ReadString(SSettings, KAudioDevice, defaults.AudioDeviceName);
  s.AlertOnlyNew = ini.ReadBool(SSettings, KAlertOnlyNew, defaults.AlertOnlyNew);
  return s;
}

void TProgramSettings::Save(TIniFile &ini, bool maximized) const {
  ini.BeginUpdate();
  ini.WriteInteger(SSettings, KMinutes, ScanIntervalMinutes);
  ini.WriteInteger(SSettings, KSeconds, ScanIntervalSeconds);
  // While maximized, the geometry saved from the last normal window stays in the file, so a
  // restore gets that size back.
  if (!maximized) {
    ini.WriteInteger(SWindow, QStringLiteral("X"), X);
    ini.WriteInteger(SWindow, QStringLiteral("Y"), Y);
    ini.WriteInteger(SWindow, QStringLiteral("Width"), Width);
    ini.WriteInteger(SWindow, QStringLiteral("Height"), Height);
  }
  // State is written in every case, so a maximized window starts maximized again.
  ini.WriteInteger(SWindow, QStringLiteral("State"), State);
  ini.WriteInteger(SSettings, KSelectedItem, SelectedItemIndex);
  ini.WriteString(SSettings, KAudioDevice, AudioDeviceName);
  ini.WriteBool(SWindow, KNoSplash, NoSplash);
  ini.WriteBool(SSettings, KAlertOnlyNew, AlertOnlyNew);
  ini.EndUpdate();
}

// A missing or malformed key counts as false.
bool ReadKeepPassPhraseFile(const TIniFile &ini) {
  return ini.ReadBool(SSettings, QStringLiteral("Keep pass phrase file"), false);
}

int ReadDisplayScaling(const TIniFile &ini) {
  return ini.ReadInteger(SDisplay, QStringLiteral("Scaling"), 0);
}

bool ReadNoSplash(const TIniFile &ini) {
  // Same key and section as Load uses, with false as the default because no defaults struct exists
  // yet.
  return ini.ReadBool(SWindow, KNoSplash, false);
}

TSendSettings TSendSettings::Defaults() {
  // Placeholders the user is meant to replace; example.com never delivers.
  return {QStringLiteral("vandrel@localhost"), QStringLiteral("you@example.com"),
          QStringLiteral("copy@example.com"), QStringLiteral("Vandrel")};
}

TSendSettings TSendSettings::Load(const TIniFile &ini) {
  // Each key missing from the file falls back to its placeholder from Defaults.
  TSendSettings d = Defaults();
  return {ini.ReadString(SSettings, KFrom, d.From), ini.ReadString(SSettings, KTo, d.To),
          ini.ReadString(SSettings, KCC, d.CC), ini.ReadString(SSettings, KSubject, d.Subject)};
}

TSendSettings TSendSettings::Load(const QString &settingsFileName) {
  // Reads through a TIniFile made for this one call.
  return Load(TIniFile(settingsFileName));
}

void TSendSettings::Save(TIniFile &ini) const {
  ini.BeginUpdate();
  ini.WriteString(SSettings, KFrom, From);
  ini.WriteString(SSettings, KTo, To);
  ini.WriteString(SSettings, KCC, CC);
  ini.WriteString(SSettings, KSubject, Subject);
  ini.EndUpdate();
}
