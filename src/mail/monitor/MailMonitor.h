#pragma once

#include "core/ThreadAffinity.h"
#include "mail/monitor/CheckCycle.h"
#include "mail/monitor/HostCalls.h"
#include "mail/monitor/PushManager.h"
#include "mail/monitor/WorkerPool.h"

#include <QObject>
#include <QUuid>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// What asks for a check of every account.
enum TCheckRequest {
  crTick,       // the check timer
  crCheckNow,   // the tray's "Check e-mails now"
  crButton,     // the window's button: its total is reported (TotalReady)
  crResume,     // after a suspend
  crNetworkBack // the network came back
};

// The one place where checks are scheduled, for the tray program, the
// console checker and the tests alike. Owns the check context, the push
// connections and one queue of requests: checks of every account (the
// requests above) and of single accounts (a push connection saw new mail).
//
// Nothing is dropped. A request that arrives during a check waits; only a
// tick during a check of every account is skipped. Repeated requests for one
// account merge; a check of every account that has not reached an account
// yet covers a request for it. Different accounts are checked side by side
// (at most Parallel at once), each by at most one connection at a time
// besides its push connection, so a server that never answers holds up only
// its own account.
//
// The host's calls reach the host's thread queued: per account in the
// cycle's order, a check's balloon and count after all its accounts. A box
// opened by one of them never holds back the next.
//
// Every public method is called on the monitor's own thread (asserted in
// debug builds); the checks run on the worker pool.
class TMailMonitor : public QObject {
  Q_OBJECT
public:
  static constexpr int Parallel = 4;

  explicit TMailMonitor(TCheckHost &host, const TMailSettings &settings = {},
                        QObject *parent = nullptr);
  ~TMailMonitor() override; // Stop()

  TCheckContext &Context() { return FContext; }
  // The accounts to check and watch, in list order. A deleted account's
  // count, scan memory, status and push connection go at once; an account
  // whose server, login or protocol changed starts afresh.
  void SetAccounts(const TAccountSnapshot &accounts);
  void Request(TCheckRequest request);
  // While held (the accounts' secrets are not read yet) requests wait in
  // the queue as ever, but no check starts and no push connection is made;
  // releasing runs what waits and makes the push connections.
  void Hold(bool held);
  // Checks one account alone (its push connection announced new mail).
  void RequestAccount(const QUuid &guid);
  // True while a check of every account runs (until its last host call).
  bool FullRunning() const;
  // True when no check runs or waits.
  bool Idle() const;
  size_t PushCount() const { return FPush.Count(); }
  // Ends every check and push connection at once; nothing more reaches the
  // host. Returns when the workers are idle.
  void Stop();

signals:
  // A check started: of every account (account null) or of one.
  void CheckStarted(int id, bool full, const QUuid &account);
  // After its last host call; no total when an error escaped it.
  void CheckFinished(int id, bool full, std::optional<int> total);
  // The total of the check the window's button asked for.
  void TotalReady(int total);
  // What escaped a check, for the general error report.
  void CheckFailed(const QString &message);
  // An account's push state changed.
  void PushStatusChanged(const TAccountItemData &account, const TAccountStatus &status);

private:
  struct TJob;
  TJob *Find(int id);
  void Schedule();
  void StartJob(bool full, TAccountSnapshot accounts, bool report);
  void Dispatch(TJob &job, size_t index);
  void TaskDone(int id, size_t index, const QString &failure);
  void AccountDone(TJob &job, size_t index);
  void Delivered(int id, int total);
  bool Listed(const QUuid &guid) const;
  bool FullWillScan(const QUuid &guid) const;
  TThreadAffinity FThread;
  TCheckHost &FHost;
  TCheckContext FContext;
  TCallQueue FCalls;
  TPushManager FPush;
  TAccountSnapshot FAccounts;
  std::list<std::unique_ptr<TJob>> FJobs; // in the order they started
  bool FHeld = false;
  bool FFullPending = false;
  bool FReportPending = false;
  std::vector<QUuid> FPendingAccounts; // in request order
  std::vector<QUuid> FBusy;            // accounts with a scan under way
  int FNextId = 0;
  // The cycles' Process() steps, one at a time.
  std::mutex FProcessMutex;
  // Declared last: its threads end before anything they use.
  TWorkerPool FPool{Parallel};
};
