#pragma once

#include "core/OwnedThread.h"
#include "core/ThreadAffinity.h"
#include "mail/auth/AccessTokens.h"
#include "mail/transport/ConnectionEnv.h"
#include "storage/AccountItems.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

// Keeps one IMAP connection in IDLE on an account's INBOX, on a thread of its
// own, and says when the server announces new messages. The waits block in
// poll() on the socket and a cancel descriptor: a quiet mailbox costs no
// wake-up until the IDLE is renewed. A lost connection is tried again after
// pauses that double up to a bound, a refused login too (one attempt per
// pause); a server without IDLE ends the watch and leaves the account to the
// timer. The kernel's keep-alive probes find a server that vanished without
// a word; after a reconnect, mail that came meanwhile is announced.
// Start, Reconnect, Stop and RequestStop are called on the owner's thread
// (asserted in debug builds).
struct TImapMailboxState;

class TImapIdleWatcher {
public:
  struct TCallbacks {
    // The server announced new messages; called on the watcher's thread.
    std::function<void()> NewMail;
    // The push state in words ("Push: waiting for new mail"), without
    // secrets; called on the watcher's thread when it changes.
    std::function<void(const QString &)> Status;
  };

  // settings: the program's mail settings (time limits, trust, renewal and
  // retry periods); the watcher keeps a copy for its own connection. tokens:
  // the program's access tokens, shared with its checks (a renewed sign-in
  // then reaches whoever stores it); null: tokens of the watcher's own.
  TImapIdleWatcher(const TMailSettings &settings, const TAccountItemData &account,
                   TCallbacks callbacks, TTokenSource *tokens = nullptr);
  ~TImapIdleWatcher(); // Stop()

  const TAccountItemData &Account() const { return FAccount; }

  // Starts the thread (again, after a server without IDLE ended it).
  void Start();
  // Drops the connection and any pause and connects at once (after a
  // resume or when the network came back).
  void Reconnect();
  // Ends every wait at once and joins the thread.
  void Stop();
  // The same without the join, so that many watchers end together.
  void RequestStop();
  // The thread runs (false once a server without IDLE ended it).
  bool Running() const { return FRunning.load(std::memory_order_acquire); }

private:
  enum TSessionEnd { seLost, seNoIdle };
  void Run();
  // One connection: connect, LOGIN, SELECT, IDLE until it fails. entered
  // is set once the server accepted IDLE.
  TSessionEnd Session(bool &entered);
  // Waits ms or until cancelled; false when cancelled.
  bool Pause(int ms);
  // True when the box SELECT found holds mail the last session did not see.
  bool MissedMail(const TImapMailboxState &box) const;
  void Report(const QString &text);

  TAccountItemData FAccount;
  TCallbacks FCallbacks;
  // An environment of its own: its cancel token ends this watcher's waits
  // only, and its time limits have no bound on the whole conversation.
  TAccessTokens FTokens;
  std::unique_ptr<TConnectionEnv> FContext;
  TThreadAffinity FOwner;
  TOwnedThread FThread{"vandrel-push"};
  std::atomic<bool> FStop{false};
  std::atomic<bool> FReconnect{false};
  std::atomic<bool> FRunning{false};
  QString FLastStatus;
  // What the latest session saw of INBOX (watcher thread only); Exists -1
  // before the first, UidNext 0 where unknown. Kept across reconnects.
  struct TSeen {
    qint64 Exists = -1;
    qint64 UidNext = 0;
  } FSeen;
};

// The text of a failed push connection, with the pause before the next try.
QString PushRetryText(const QString &reason, int pauseMs);
