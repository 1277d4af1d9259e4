/*
 * Runs mail checks as jobs. A job covers every account (Request) or one account whose push
 * connection saw mail (RequestAccount). Schedule() starts pending jobs and hands each job's
 * accounts to the pool, with at most one scan of an account at a time (FBusy). A worker scans,
 * then processes under FProcessMutex and reports back through a queued TaskDone. When a job's last
 * account is done, AccountDone finishes the cycle and posts Delivered behind the job's host calls;
 * Delivered removes the job and emits the results. Stop() cancels the context, drains the pool and
 * drops every job and pending request.
 */
#include "mail/monitor/MailMonitor.h"

#include "core/Error.h"

#include <QMetaObject>
#include <algorithm>

namespace {

// A change in any of these may point the account at another mailbox.
bool SameMailbox(const TAccountItemData &a, const TAccountItemData &b) {
  // Only these five fields reset an account's check state. Other edits, such as the name, keep it.
  return a.HostName == b.HostName && a.Port == b.Port && a.ServerType == b.ServerType &&
         a.LoginName == b.LoginName && a.Security == b.Security;
}

template <typename T> bool Contains(const std::vector<T> &list, const T &value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// One running check. Dispatched marks accounts handed to the pool or skipped, and Remaining counts
// those not yet done. Host posts the cycle's host calls through FCalls.
struct TMailMonitor::TJob {
  int Id = 0;
  bool Full = false;
  bool Report = false;
  bool Finishing = false; // every account done, the last calls on their way
  bool Failed = false;
  TAccountSnapshot Accounts;
  std::vector<bool> Dispatched;
  size_t Remaining = 0;
  std::unique_ptr<TPostingHost> Host;
  std::unique_ptr<TCheckCycle> Cycle;
};

TMailMonitor::TMailMonitor(TCheckHost &host, const TMailSettings &settings, QObject *parent)
    : QObject(parent), FHost(host), FContext(settings), FPush(FContext) {
  // New mail on a push connection queues a check of that account alone.
  connect(&FPush, &TPushManager::NewMail, this,
          [this](const TAccountItemData &account) { RequestAccount(account.GUID); });
  connect(&FPush, &TPushManager::StatusChanged, this, [this](const TAccountItemData &account) {
    emit PushStatusChanged(account, FContext.StatusOf(account.GUID));
  });
  // A check or a push connection may renew the sign-in on any worker; the
  // host stores it on its own thread, in order with the other calls.
  FContext.AccessTokens.SetRotationListener(
      [this](const TAccountItemData &account, const QString &refreshToken) {
        // Posted through FCalls, so the host stores the token in order with the checks' own calls.
        FCalls.Post([this, account, refreshToken] { FHost.SignInRenewed(account, refreshToken); });
      });
}

TMailMonitor::~TMailMonitor() {
  Stop();
}

TMailMonitor::TJob *TMailMonitor::Find(int id) {
  for (const auto &job : FJobs)
    if (job->Id == id)
      return job.get();
  return nullptr;
}

bool TMailMonitor::Listed(const QUuid &guid) const {
  return std::any_of(FAccounts.begin(), FAccounts.end(),
                     [&](const TAccountItemData &a) { return a.GUID == guid; });
}

// A full job covers a pending account only if it has not yet dispatched it. An already dispatched
// scan may have run before the push signal, so that account still needs its own job.
bool TMailMonitor::FullWillScan(const QUuid &guid) const {
  for (const auto &job : FJobs)
    if (job->Full && !job->Finishing)
      for (size_t i = 0; i < job->Accounts.size(); ++i)
        if (!job->Dispatched[i] && job->Accounts[i].GUID == guid)
          return true;
  return false;
}

bool TMailMonitor::FullRunning() const {
  ASSERT_ON_THREAD(FThread);
  return std::any_of(FJobs.begin(), FJobs.end(), [](const auto &job) { return job->Full; });
}

bool TMailMonitor::Idle() const {
  ASSERT_ON_THREAD(FThread);
  return FJobs.empty() && !FFullPending && FPendingAccounts.empty();
}

void TMailMonitor::SetAccounts(const TAccountSnapshot &accounts) {
  ASSERT_ON_THREAD(FThread);
  const int countBefore = FContext.TotalMatches();
  for (const TAccountItemData &old : FAccounts) {
    const auto kept = std::find_if(accounts.begin(), accounts.end(),
                                   [&](const TAccountItemData &a) { return a.GUID == old.GUID; });
    if (kept == accounts.end())
      FContext.ForgetAccount(old.GUID);
    else if (!SameMailbox(old, *kept))
      FContext.ResetAccount(old.GUID);
  }
  for (const TAccountItemData &account : accounts)
    FContext.KeepAccount(account.GUID);
  FAccounts = accounts;
  // Pending single-account checks of accounts no longer listed are dropped.
  std::erase_if(FPendingAccounts, [this](const QUuid &guid) { return !Listed(guid); });
  // While held, the push manager is given no accounts.
  FPush.Update(FHeld ? TAccountSnapshot() : FAccounts);
  // The tray count loses a deleted account's matches now, not at the next check.
  const int count = FContext.TotalMatches();
  if (count != countBefore) {
    // A temporary posting host puts these calls in order behind any calls the running jobs have
    // already posted.
    TPostingHost host(FCalls, FHost, FContext);
    if (count == 0)
      host.TurnOffTrayBlinking();
    host.SetNewEmailCount(count);
  }
  Schedule();
}

void TMailMonitor::Request(TCheckRequest request) {
  ASSERT_ON_THREAD(FThread);
  if (request == crResume || request == crNetworkBack)
    FPush.ReconnectAll();
  // The running check of every account is all a tick gets.
  if (request == crTick && FullRunning())
    return;
  FFullPending = true;
  // The report flag accumulates: a button press while a full check is pending makes that check
  // emit TotalReady.
  FReportPending = FReportPending || request == crButton;
  Schedule();
}

void TMailMonitor::Hold(bool held) {
  ASSERT_ON_THREAD(FThread);
  if (held == FHeld)
    return;
  FHeld = held;
  FPush.Update(FHeld ? TAccountSnapshot() : FAccounts);
  Schedule();
}

void TMailMonitor::RequestAccount(const QUuid &guid) {
  ASSERT_ON_THREAD(FThread);
  if (!Contains(FPendingAccounts, guid))
    FPendingAccounts.push_back(guid);
  Schedule();
}

void TMailMonitor::StartJob(bool full, TAccountSnapshot accounts, bool report) {
  auto job = std::make_unique<TJob>();
  job->Id = ++FNextId;
  job->Full = full;
  job->Report = report;
  job->Accounts = std::move(accounts);
  job->Dispatched.assign(job->Accounts.size(), false);
  job->Remaining = job->Accounts.size();
  job->Host = std::make_unique<TPostingHost>(FCalls, FHost, FContext);
  job->Cycle = std::make_unique<TCheckCycle>(FContext, *job->Host, full ? csAll : csSome);
  // Reads the notification files (small, local) and posts the blink-off.
  job->Cycle->Begin(job->Accounts);
  // The reference stays valid after the move, since the unique_ptr keeps the job at the same
  // address.
  TJob &started = *job;
  FJobs.push_back(std::move(job));
  emit CheckStarted(started.Id, full, full ? QUuid() : started.Accounts.front().GUID);
  if (started.Accounts.empty()) {
    // With no accounts, Remaining is set to 1 so AccountDone's decrement reaches zero and the job
    // finishes at once.
    started.Remaining = 1;
    AccountDone(started, 0);
  }
}

void TMailMonitor::Schedule() {
  if (FHeld)
    return;
  // Only one full job runs at a time. A request during it waits as FFullPending, except a tick,
  // which Request() drops.
  if (FFullPending && !FullRunning()) {
    FFullPending = false;
    StartJob(true, FAccounts, std::exchange(FReportPending, false));
  }
  for (auto it = FPendingAccounts.begin(); it != FPendingAccounts.end();) {
    const QUuid guid = *it;
    if (FullWillScan(guid)) {
      it = FPendingAccounts.erase(it); // covered
      continue;
    }
    // An account being scanned stays pending and is retried at the next Schedule().
    if (Contains(FBusy, guid)) {
      ++it;
      continue;
    }
    const auto account = std::find_if(FAccounts.begin(), FAccounts.end(),
                                      [&](const TAccountItemData &a) { return a.GUID == guid; });
    // Erased even when the account is no longer listed; then no job starts.
    it = FPendingAccounts.erase(it);
    if (account != FAccounts.end())
      StartJob(false, {*account}, false);
  }
  // Oldest check first; an account waits while a scan of it is under way.
  for (const auto &job : FJobs) {
    if (job->Finishing)
      continue;
    for (size_t i = 0; i < job->Accounts.size(); ++i) {
      if (job->Dispatched[i] || Contains(FBusy, job->Accounts[i].GUID))
        continue;
      Dispatch(*job, i);
    }
  }
}

void TMailMonitor::Dispatch(TJob &job, size_t index) {
  job.Dispatched[index] = true;
  const TAccountItemData &account = job.Accounts[index];
  // The account was deleted while waiting, so it is counted done without a scan.
  if (!Listed(account.GUID)) {
    AccountDone(job, index); // deleted before its turn
    return;
  }
  FBusy.push_back(account.GUID);
  TCheckCycle *cycle = job.Cycle.get();
  const int id = job.Id;
  // The raw cycle pointer stays valid because a job is removed only in Delivered, after every task
  // reported back, or in Stop(), after the pool is drained.
  FPool.Run([this, cycle, account, id, index] {
    QString failure;
    try {
      TCheckCycle::TScan scan = cycle->Scan(account);
      // Scans run side by side outside the lock. The Process() steps of every job are serialised,
      // as TCheckCycle requires.
      std::lock_guard lock(FProcessMutex);
      // An account forgotten during its scan has its results dropped.
      if (!FContext.IsGone(account.GUID))
        cycle->Process(account, std::move(scan));
    } catch (const TMailError &e) {
      // An ended check raises out of its waits; that is no failure.
      if (e.Kind() != mkCancelled)
        failure = e.Message();
    } catch (const std::exception &e) {
      failure = ErrorText(e);
    }
    // Returns to the monitor's thread with the job's id rather than a pointer, since Stop() may
    // have removed the job by then.
    QMetaObject::invokeMethod(
        this, [this, id, index, failure] { TaskDone(id, index, failure); }, Qt::QueuedConnection);
  });
}

void TMailMonitor::TaskDone(int id, size_t index, const QString &failure) {
  TJob *job = Find(id);
  if (!job)
    return; // stopped meanwhile
  std::erase(FBusy, job->Accounts[index].GUID);
  // failure stays a null string unless a catch block set it.
  if (!failure.isNull()) {
    job->Failed = true;
    // Posted through FCalls, so the signal follows the host calls the failed task already posted.
    FCalls.Post([this, failure] { emit CheckFailed(failure); });
  }
  AccountDone(*job, index);
  Schedule();
}

void TMailMonitor::AccountDone(TJob &job, size_t index) {
  Q_UNUSED(index);
  if (--job.Remaining > 0)
    return;
  job.Finishing = true;
  // Posted after every call of the job's accounts, so it comes after them.
  const int total = job.Cycle->Finish();
  const int id = job.Id;
  FCalls.Post([this, id, total] { Delivered(id, total); });
  // The lists are the accounts' own, which their next checks' matching
  // steps touch: saved on a worker, one step at a time like those.
  auto alerted = job.Cycle->TakeAlerted();
  // Skipped once the check is cancelled.
  if (!alerted.empty() && !FContext.Cancelled())
    FPool.Run([this, alerted = std::move(alerted)] {
      // The same mutex as the Process() steps, since both touch the accounts' lists.
      std::lock_guard lock(FProcessMutex);
      try {
        TCheckCycle::SaveAlerted(alerted);
      } catch (const std::exception &e) {
        const QString failure = ErrorText(e);
        FCalls.Post([this, failure] { emit CheckFailed(failure); });
      }
    });
}

void TMailMonitor::Delivered(int id, int total) {
  const auto found =
      std::find_if(FJobs.begin(), FJobs.end(), [id](const auto &job) { return job->Id == id; });
  if (found == FJobs.end())
    return;
  // The job is moved out first, so it stays alive through the signals after its removal from
  // FJobs.
  const std::unique_ptr<TJob> job = std::move(*found);
  FJobs.erase(found);
  // The next checks start before the signals, whose receivers may open a box.
  Schedule();
  // A failure in any account leaves the result empty.
  const std::optional<int> result = job->Failed ? std::nullopt : std::optional<int>(total);
  emit CheckFinished(id, job->Full, result);
  if (job->Report && result)
    emit TotalReady(*result);
}

void TMailMonitor::Stop() {
  ASSERT_ON_THREAD(FThread);
  FPush.Stop();
  FContext.Cancel();
  // The pool is drained before the jobs are cleared, so no worker still uses a cycle.
  FPool.Drain();
  FCalls.Clear();
  FJobs.clear();
  FBusy.clear();
  FPendingAccounts.clear();
  FFullPending = FReportPending = false;
  // The token is reset so that later checks are not born cancelled.
  FContext.CancelToken.Reset();
}
