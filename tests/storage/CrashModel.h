/*
 * Builds test records whose every field is derived from one version number, and recognises such
 * records again. Each Fill or Of function writes the fields for a version. The matching Version
 * function takes the number from the one field that carries it (Port, the subject text, the From
 * address or X) and rebuilds the expected record from it. It returns the number only when every
 * field agrees, otherwise nullopt. A version of 0 or less is never returned, so 0 can mean "no
 * record".
 */
#pragma once

// The contents the crash-safety writer gives each record: every field is made
// from one version number, so a file holding fields of two saves is caught.

#include "core/ProgramSettings.h"
#include "storage/AccountItems.h"
#include "storage/NotifyItems.h"

#include <optional>

inline void FillAccount(TAccountItemData &a, int version) {
  a.HostName = QStringLiteral("host-%1.example").arg(version);
  a.Port = version;
  a.LoginName = QStringLiteral("login %1").arg(version);
  a.Password = QStringLiteral("pässword-%1").arg(version);
  // Enumerations cycle through their values: version 5 gives security 2, SSL method 5 and server
  // type 1.
  a.Security = TAccountSecurity(version % 3);
  a.SSLMethod = TIdSSLVersion(version % 6);
  a.ServerType = TServerAccountType(version % 2);
}

inline std::optional<int> AccountVersion(const TAccountItemData &a) {
  // Starting from a copy keeps GUID, item name and file name equal, so only the derived fields are
  // compared.
  TAccountItemData expected = a;
  FillAccount(expected, a.Port);
  if (a.Port <= 0 || a.HostName != expected.HostName || a.LoginName != expected.LoginName ||
      a.Password != expected.Password || a.Security != expected.Security ||
      a.SSLMethod != expected.SSLMethod || a.ServerType != expected.ServerType)
    return std::nullopt;
  return a.Port;
}

inline void FillNotify(TNotifyItemData &n, int version) {
  n.Subject = QStringLiteral("subject %1").arg(version);
  n.Sender = QStringLiteral("sender%1@example.org").arg(version);
  n.AudioFileName = QStringLiteral("/sounds/%1.wav").arg(version);
  n.RunCommandString = QStringLiteral("notify-me %1").arg(version);
  // Each flag is one bit of the version: 5 sets only PlaySound and PopUpBalloon.
  n.PlaySound = version & 1;
  n.AudioLoop = version & 2;
  n.PopUpBalloon = version & 4;
  n.SendEMail = version & 8;
  n.RunCommand = version & 16;
}

inline std::optional<int> NotifyVersion(const TNotifyItemData &n) {
  bool ok = false;
  // "subject " is eight characters, so "subject 12" yields 12; any other text fails toInt and
  // leaves ok false.
  const int version = n.Subject.mid(8).toInt(&ok);
  TNotifyItemData e = n;
  FillNotify(e, version);
  if (!ok || version <= 0 || n.Subject != e.Subject || n.Sender != e.Sender ||
      n.AudioFileName != e.AudioFileName || n.RunCommandString != e.RunCommandString ||
      n.PlaySound != e.PlaySound || n.AudioLoop != e.AudioLoop ||
      n.PopUpBalloon != e.PopUpBalloon || n.SendEMail != e.SendEMail ||
      n.RunCommand != e.RunCommand)
    return std::nullopt;
  return version;
}

inline TSendSettings SendSettingsOf(int version) {
  return {QStringLiteral("from%1@example.org").arg(version),
          QStringLiteral("to%1@example.org").arg(version),
          QStringLiteral("cc%1@example.org").arg(version),
          QStringLiteral("subject %1").arg(version)};
}

inline std::optional<int> SendSettingsVersion(const TSendSettings &s) {
  bool ok = false;
  const int version = s.From.mid(4, s.From.indexOf(u'@') - 4).toInt(&ok);
  const TSendSettings e = SendSettingsOf(version);
  if (!ok || version <= 0 || s.From != e.From || s.To != e.To || s.CC != e.CC ||
      s.Subject != e.Subject)
    return std::nullopt;
  return version;
}

inline TProgramSettings ProgramSettingsOf(int version) {
  TProgramSettings p;
  // Minutes stay within 1..60 and seconds within 0..59; version 61 gives 2 minutes and 1 second.
  p.ScanIntervalMinutes = 1 + version % 60;
  p.ScanIntervalSeconds = version % 60;
  p.X = version;
  p.Y = version + 1;
  p.Width = version + 2;
  p.Height = version + 3;
  p.State = version % 2;
  p.NoSplash = version & 1;
  p.AudioDeviceName = QStringLiteral("device %1").arg(version);
  return p;
}

inline std::optional<int> ProgramSettingsVersion(const TProgramSettings &p) {
  // X carries the number, and a value of 0 or less is rejected below.
  const TProgramSettings e = ProgramSettingsOf(p.X);
  if (p.X <= 0 || p.ScanIntervalMinutes != e.ScanIntervalMinutes ||
      p.ScanIntervalSeconds != e.ScanIntervalSeconds || p.Y != e.Y || p.Width != e.Width ||
      p.Height != e.Height || p.State != e.State || p.NoSplash != e.NoSplash ||
      p.AudioDeviceName != e.AudioDeviceName)
    return std::nullopt;
  return p.X;
}
