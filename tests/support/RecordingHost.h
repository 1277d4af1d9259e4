#pragma once

#include "mail/monitor/CheckCycle.h"

#include <QString>
#include <QStringList>
#include <functional>

// A check host that records every call in order, as "kind:detail" texts, and
// forwards for real only when asked to.
class TRecordingHost : public TCheckHost {
public:
  QStringList Calls;
  QStringList Balloons; // "title|text"
  QStringList Sounds;   // "file|loop"
  QStringList Commands;
  QStringList CommandSubjects;
  QStringList Forwards; // "to|subject|from"
  QStringList Warnings;
  QStringList Skipped;  // file names
  QStringList Statuses; // "account name|status text without the time", not in Calls
  int NewEmailCount = -1;
  bool Blinking = false;
  bool RealForward = false;
  // Puts "account:<name>" into Calls where each account's calls begin.
  bool MarkAccounts = false;
  TForwardSettings Settings;
  TAccountItemData Outgoing;
  // Runs inside ShowForwardWarning, where the tray program shows a modal box.
  std::function<void()> DuringWarning;

  void TurnOffTrayBlinking() override {
    Calls << QStringLiteral("blink:off");
    Blinking = false;
  }
  void ShowBalloon(const QString &title, const QString &text) override {
    Calls << QStringLiteral("balloon");
    Balloons << title + QLatin1Char('|') + text;
  }
  void SetNewEmailCount(int count) override {
    Calls << QStringLiteral("count:%1").arg(count);
    NewEmailCount = count;
  }
  void StartTrayBlinking() override {
    Calls << QStringLiteral("blink:on");
    Blinking = true;
  }
  void PlaySound(const QString &file, bool loop) override {
    Calls << QStringLiteral("sound");
    Sounds << file + QLatin1Char('|') + (loop ? QStringLiteral("loop") : QStringLiteral("once"));
  }
  void ShellOpen(const QString &command) override {
    Calls << QStringLiteral("command");
    Commands << command;
  }
  // The message a command is run for, by its subject.
  void RunCommand(const QString &command, const TCommandMessage &message) override {
    ShellOpen(command);
    CommandSubjects << message.Subject;
  }
  TForwardSettings ForwardSettings() const override { return Settings; }
  const TAccountItemData &OutgoingEmailAccount() const override { return Outgoing; }
  void ReportSkippedFile(const TSkippedFile &file) override {
    Calls << QStringLiteral("skipped");
    Skipped << file.FileName;
  }
  bool Forward(TCheckContext &context, const TAccountItemData &account, const QString &from,
               TMailMessage &message) override {
    Calls << QStringLiteral("forward");
    Forwards << message.ToAddresses().join(QLatin1Char(',')) + QLatin1Char('|') +
                    message.Subject() + QLatin1Char('|') + from;
    return RealForward ? TCheckHost::Forward(context, account, from, message) : true;
  }
  void AccountChecked(const TAccountItemData &account, const TAccountStatus &status) override {
    if (MarkAccounts)
      Calls << QStringLiteral("account:") + account.ItemName;
    Statuses << account.ItemName + QLatin1Char('|') +
                    status.Text().section(QStringLiteral(": "), 1);
  }
  void ShowForwardWarning(const QString &text) override {
    Calls << QStringLiteral("warning");
    Warnings << text;
    if (DuringWarning)
      DuringWarning();
  }
};
