#pragma once

#include "mail/auth/AccessTokens.h"
#include "mail/monitor/KnownMessageList.h"
#include "mail/scan/ScanMemory.h"
#include "mail/transport/ConnectionEnv.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// How an account's last check went, in words for the user.
enum TAccountOutcome { aoNone, aoOk, aoFailed };
struct TAccountStatus {
  TAccountOutcome Outcome = aoNone;
  QDateTime When;
  int Messages = 0; // messages listed (aoOk)
  QString Reason;   // why it failed (aoFailed), without secrets
  bool SignInExpired = false; // the provider refused the sign-in (aoFailed)
  QString Push;     // how the push connection is, when the account has one
  // "12:05: 3 messages", "12:05: Login refused by the server: ...", each
  // followed by the push state ("; Push: waiting for new mail").
  QString Text() const;
  QString ScanText() const; // the same without the push state
};

// What the engine keeps about one account between cycles.
struct TAccountState {
  TAccountStatus Status;
  // What the last successful scan saw, so that the next asks only for changes.
  // Shared with a running scan, which keeps it alive when the account goes.
  std::shared_ptr<TScanMemory> Memory = std::make_shared<TScanMemory>();
  // Matching messages the account's latest check found: the tray count sums
  // them when a single account is checked.
  int Matches = 0;
  // The messages whose once-only actions (command, forward) were decided,
  // and those alerted about; shared like the memory.
  std::shared_ptr<TMessageRecords> Records = std::make_shared<TMessageRecords>();
};

// The state that lives across the checks of one program: each program (the
// tray program, the console checker, every test) creates its own. The
// account states sit behind one lock and are read by value from any
// thread; an account's known and alerted lists are written only by the
// cycles' Process() steps, which their runner serialises, and read by a
// scan of that account, which never runs beside its Process(); the
// environment's statistics count atomically; Cancel() may come from any thread.
class TCheckContext : public TConnectionEnv {
public:
  TCheckContext() { Tokens = &AccessTokens; }
  explicit TCheckContext(const TMailSettings &settings) : TConnectionEnv(settings) {
    Tokens = &AccessTokens;
  }
  TCheckContext(const TCheckContext &) = delete;
  TCheckContext &operator=(const TCheckContext &) = delete;

  // The accounts' access tokens, lent to the conversations as Tokens.
  TAccessTokens AccessTokens;
  // Where the accounts' handled and alerted messages are kept across runs
  // (the message records folder); empty: in memory only.
  QString RecordsFolder;
  // Read the records but never write them (a dry run changes nothing).
  bool RecordsReadOnly = false;
  // Balloons and sounds leave out messages alerted about before; set from
  // the user-interface thread, read when a cycle starts.
  std::atomic<bool> AlertOnlyNew{false};

  // True while a cycle runs on this context.
  bool InProgress() const { return FInProgress.load(std::memory_order_acquire); }
  // Sets the flag; false when it was set already.
  bool BeginCheck() { return !FInProgress.exchange(true, std::memory_order_acq_rel); }
  void EndCheck() { FInProgress.store(false, std::memory_order_release); }

  // The scan memory of one account, made on first use.
  std::shared_ptr<TScanMemory> MemoryOf(const QUuid &guid);
  // The handled and alerted messages of one account, read from RecordsFolder
  // on first use (a file that cannot be read counts as empty).
  std::shared_ptr<TMessageRecords> RecordsOf(const QUuid &guid);
  // A deleted account: its state goes at once, and what a scan of it still
  // running reports afterwards is ignored (until the account comes back).
  void ForgetAccount(const QUuid &guid);
  // An account edited so that its mailbox may be another: it starts afresh.
  void ResetAccount(const QUuid &guid);
  // Present again (an account listed anew).
  void KeepAccount(const QUuid &guid);
  bool IsGone(const QUuid &guid) const;
  // A copy of an account's last status, for any thread.
  TAccountStatus StatusOf(const QUuid &guid) const;
  // The scan's outcome; the push state is kept.
  void SetStatus(const QUuid &guid, const TAccountStatus &status);
  void SetPushStatus(const QUuid &guid, const QString &text);
  // The latest match counts: all replaced by a check of every account, one
  // by a check of one account; the sum is the tray count.
  void SetMatches(const QUuid &guid, int matches);
  void ClearMatches();
  // Every other account's count goes.
  void RetainMatches(const std::vector<QUuid> &guids);
  int TotalMatches() const;

private:
  std::atomic<bool> FInProgress{false};
  mutable std::mutex FStatesMutex;
  std::map<QUuid, TAccountState> FStates;
  std::set<QUuid> FGone;
};
