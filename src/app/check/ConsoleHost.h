#pragma once

#include "core/ShellServices.h"
#include "mail/monitor/CheckCycle.h"

#include <QCoreApplication>
#include <QString>
#include <QTextStream>

// Prints what the tray program would show or do. Commands are run and mail is
// forwarded for real unless dryRun.
class TConsoleHost : public TCheckHost {
  Q_DECLARE_TR_FUNCTIONS(TConsoleHost)

public:
  TConsoleHost(TShellOpener &shell, bool dryRun, bool json);

  void SetForwardSettings(const TForwardSettings &settings) { FSettings = settings; }
  void SetOutgoingAccount(const TAccountItemData &account) { FOutgoing = account; }
  void SetDefaultSoundFile(const QString &path) { FDefaultSound = path; }

  void BeginCycle(int number);
  void EndCycle(int totalMessages);

  void TurnOffTrayBlinking() override {}
  void ShowBalloon(const QString &title, const QString &text) override;
  void SetNewEmailCount(int count) override;
  void StartTrayBlinking() override {}
  void PlaySound(const QString &audioFileName, bool loop) override;
  void ShellOpen(const QString &command) override;
  void RunCommand(const QString &command, const TCommandMessage &message) override;
  TForwardSettings ForwardSettings() const override { return FSettings; }
  const TAccountItemData &OutgoingEmailAccount() const override { return FOutgoing; }
  void ReportSkippedFile(const TSkippedFile &file) override;
  bool Forward(TCheckContext &context, const TAccountItemData &account, const QString &from,
               TMailMessage &message) override;
  void ShowForwardWarning(const QString &text) override;
  // Kept for the cycle's total: with --json each account's result goes with it.
  void AccountChecked(const TAccountItemData &account, const TAccountStatus &status) override;

private:
  // One JSON object per line, keys in the order given.
  void Event(std::initializer_list<std::pair<const char *, QString>> fields);

  TShellOpener &FShell;
  bool FDryRun;
  bool FJson;
  QTextStream FOut;
  QTextStream FErr;
  TForwardSettings FSettings;
  TAccountItemData FOutgoing;
  QString FDefaultSound;
  QString FLastWarning;
  QStringList FAccountResults; // JSON objects of this cycle's accounts
};

// A JSON value as text: a quoted, escaped string, or a literal (number, bool).
QString JsonQuote(const QString &text);
