#pragma once

#include "core/ProgramSettings.h"
#include "mail/imap/PushCheck.h"
#include "mail/message/MessageHeader.h"
#include "mail/monitor/CheckContext.h"
#include "mail/monitor/QueryEmails.h"
#include "storage/AccountItems.h"
#include "storage/NotifyItems.h"

#include <QMap>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

// The four live forwarding settings (Subject is the prefix of the forwarded subject).
using TForwardSettings = TSendSettings;

// The message a notification item's command runs for.
struct TCommandMessage {
  QString SenderName;
  QString SenderAddress;
  QString Subject;
  QString AccountName;
};

// The variables a command gets for its message: VANDREL_SENDER_NAME,
// VANDREL_SENDER_ADDRESS, VANDREL_SUBJECT and VANDREL_ACCOUNT.
QMap<QString, QString> CommandEnvironment(const TCommandMessage &message);

// Everything a check cycle needs from the application. The tray program, the
// console checker and the tests each implement it.
class TCheckHost : public TForwardWarning {
public:
  // Stops the blinking and restores the idle icon and tip.
  virtual void TurnOffTrayBlinking() = 0;
  // Text is untrusted mail content: show it as plain text.
  virtual void ShowBalloon(const QString &title, const QString &text) = 0;
  virtual void SetNewEmailCount(int count) = 0;
  virtual void StartTrayBlinking() = 0;
  virtual void PlaySound(const QString &audioFileName, bool loop) = 0;
  virtual void ShellOpen(const QString &command) = 0;
  // Runs a notification item's command for a message. A host that does not
  // pass the message on opens the command as ShellOpen does.
  virtual void RunCommand(const QString &command, const TCommandMessage &message) {
    Q_UNUSED(message);
    ShellOpen(command);
  }
  virtual TForwardSettings ForwardSettings() const = 0;
  virtual const TAccountItemData &OutgoingEmailAccount() const = 0;
  // A notification file that could not be loaded; called once per file and cycle.
  virtual void ReportSkippedFile(const TSkippedFile &file) = 0;
  // How the scan of an account went; called after each account's scan.
  virtual void AccountChecked(const TAccountItemData &account, const TAccountStatus &status);
  // The provider replaced the account's refresh token during a check. The
  // default stores it in the account's file; called on the host's thread.
  virtual void SignInRenewed(const TAccountItemData &account, const QString &refreshToken);

  // Sends a claimed message on. The default really forwards it; a dry run
  // overrides this.
  virtual bool Forward(TCheckContext &context, const TAccountItemData &account, const QString &from,
                       TMailMessage &message);
};

// Where a cycle spent its time (for the benchmark).
struct TCycleTimings {
  std::chrono::nanoseconds Scans{0};       // the scans, network and parsing
  std::chrono::nanoseconds Matching{0};    // applying the notification items
  std::chrono::nanoseconds FileReading{0}; // loading the notification files
};

// The accumulators of one cycle.
struct TCheckCycleState {
  TMessageHeaders Headers;
  bool RetrieveFull = false;
  int TotalMessages = 0;
  int MatchCount = 0;
  bool SoundPlayed = false;
  // UTF-8 until shown: a balloon of 100 000 lines is held while the
  // records it lists are, and in UTF-16 it would be twice the size.
  QByteArray BalloonText;
  int BalloonLineCount = 0;
  QString AccountName;       // of the account being processed
  bool AlertOnlyNew = false; // the context's choice when the cycle started
  // The account's handled and alerted messages (none: every message is new).
  TKnownMessageList *Handled = nullptr;
  TKnownMessageList *Alerted = nullptr;
};

// True when the item's texts match the header (case-insensitive containment).
bool NotifyItemMatches(const TNotifyItemData &item, const TMessageHeader &header);

// Applies one item to the cycle's headers: claim, count, sound, balloon line,
// then for messages not yet known the command and the forward.
void ProcessNotifyItem(TCheckContext &context, const TNotifyItemData &item, TCheckCycleState &state,
                       TCheckHost &host);

// The incoming accounts of one cycle, copied when it starts: the records a
// window owns may be edited or deleted while it runs.
using TAccountSnapshot = std::vector<TAccountItemData>;

// What a check covers: every account (the timer, the user), or only some
// (a push connection saw new mail): then the tray count is the sum of the
// latest results of every account, the others' kept from their last check.
enum TCheckScope { csAll, csSome };

// One cycle in steps, so that a monitor can scan accounts side by side:
// Begin() once, then for each account Scan() (any thread; at most one scan
// of an account at a time) and Process() (one call at a time across every
// cycle of the context: the caller serialises them), then Finish() after
// the last account. Host calls come from Begin(), Process() and Finish().
class TCheckCycle {
public:
  TCheckCycle(TCheckContext &context, TCheckHost &host, TCheckScope scope,
              TCycleTimings *timings = nullptr);
  ~TCheckCycle();
  TCheckCycle(const TCheckCycle &) = delete;
  TCheckCycle &operator=(const TCheckCycle &) = delete;

  // What one account's scan found.
  struct TScan {
    bool Scanned = false; // an incoming account was scanned (not ended)
    bool Found = false;
    TMessageHeaders Headers;
    std::chrono::nanoseconds Took{0};
  };

  // Blinking off; which notification files forward (then whole messages are
  // fetched).
  void Begin(const TAccountSnapshot &accounts);
  // pushConnection: the account's push connection, which runs the scan
  // between two IDLEs where it can; otherwise, or without one, the scan
  // opens a connection of its own.
  TScan Scan(const TAccountItemData &account, TPushCheckChannel *pushConnection = nullptr) const;
  void Process(const TAccountItemData &account, TScan scan);
  // The balloon (its lines in the accounts' list order), the count (the sum of every account's
  // latest matches) and the blinking; the total of messages found, and no host call once ended.
  int Finish();
  // The alerted lists to save once the balloon is out (after Finish(), on
  // the thread that runs the Process() steps, since they share the lists).
  std::vector<std::shared_ptr<TMessageRecords>> TakeAlerted();
  static void SaveAlerted(const std::vector<std::shared_ptr<TMessageRecords>> &alerted);

private:
  class TItems;
  TCheckContext &FContext;
  TCheckHost &FHost;
  TCheckScope FScope;
  TCycleTimings *FTimings;
  TCheckCycleState FState;
  std::unique_ptr<TItems> FItems;
  // Balloon lines per account, joined in list order whatever order the
  // accounts were processed in.
  std::vector<std::pair<QUuid, QByteArray>> FBalloonParts;
  // Accounts whose alerted messages are saved once the balloon is shown.
  std::vector<std::shared_ptr<TMessageRecords>> FAlerted;
};

// One complete check over accounts, loading the notification files itself.
// Returns the number of messages found (TotalMessages), or nothing when a
// cycle is already running on the context: a check started while another
// one waits in a modal box is skipped, so the known-message list and the
// tray state only ever see whole cycles.
std::optional<int> CheckEmails(TCheckContext &context, TCheckHost &host,
                               const TAccountSnapshot &accounts, TCycleTimings *timings = nullptr,
                               TCheckScope scope = csAll);
