#pragma once

#include <QString>

class TIniFile;

// Window states as stored under "State".
enum TStoredWindowState : int { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// The keys of the program settings file that the main window loads and saves.
// Defaults that depend on the screen or the controls (position, size, device
// name) come from the caller.
struct TProgramSettings {
  int ScanIntervalMinutes = 5; // 1..60
  int ScanIntervalSeconds = 0; // 0..59
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  int State = wsNormal;
  bool NoSplash = false;
  QString AudioDeviceName;
  // "Settings"/"Alert only about new e-mails": the balloon and the sound
  // leave out messages alerted before in this run.
  bool AlertOnlyNew = false;
  int SelectedItemIndex = -1; // written only, never read back

  // Reads minutes, seconds, X, Y, Width, Height, State, "No splash screen",
  // the audio device name and "Alert only about new e-mails", in that order, with defaults' values
  // where a key is missing or malformed; the interval is clamped into its ranges.
  static TProgramSettings Load(const TIniFile &ini, const TProgramSettings &defaults);

  // Writes minutes, seconds, then X, Y, Width, Height unless maximized (so the
  // size to restore to survives), then State, selected item index, audio
  // device name, "No splash screen" and "Alert only about new e-mails", all
  // in one write of the file.
  void Save(TIniFile &ini, bool maximized) const;
};

// "Display"/"Scaling": pixels per inch, 0 = detect. Read once at start-up.
int ReadDisplayScaling(const TIniFile &ini);
// "Window"/"No splash screen", read before the main window exists.
bool ReadNoSplash(const TIniFile &ini);

// "Settings"/"Keep pass phrase file": keep the pass phrase in the settings
// folder even where a keyring runs (set by hand, never written by the program).
bool ReadKeepPassPhraseFile(const TIniFile &ini);

// The four live forwarding settings of the send e-mail settings window.
struct TSendSettings {
  QString From;
  QString To;
  QString CC;
  QString Subject;

  static TSendSettings Defaults();
  static TSendSettings Load(const TIniFile &ini);
  static TSendSettings Load(const QString &settingsFileName);
  void Save(TIniFile &ini) const; // one write of the file
};
