#pragma once

#include "mail/monitor/CheckCycle.h"

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Runs check cycles on one worker thread for a host that lives on the
// user-interface thread. The host's calls reach it queued, in the cycle's
// order and one at a time: a call that opens a modal box holds back the
// calls after it, as in a cycle run on the host's own thread. The calls that
// answer (the live forwarding settings, the outgoing account) make a round
// trip that waits its turn behind the calls before it; an ended check does
// not wait for them.
class TCheckRunner : public QObject {
  Q_OBJECT
public:
  TCheckRunner(TCheckContext &context, TCheckHost &host, QObject *parent = nullptr);
  ~TCheckRunner() override; // stops a running check

  // Starts a cycle over accounts unless one is running (then false: the
  // running check is all there is). A cycle that finds the context busy (a
  // synchronous check in a modal box) ends at once with no total.
  bool Start(TAccountSnapshot accounts, TCheckScope scope = csAll);
  // Checks one account alone (its push connection saw new mail); while a
  // check runs, the account is checked once more when that one ends, so
  // that no announcement is lost.
  void CheckAccount(const TAccountItemData &account);
  // From Start() until its last host call has been delivered.
  bool Running() const { return FRunning; }
  // Ends a running check at once: its waits end, its connections close,
  // nothing more is sent, and calls not yet delivered are dropped. Returns
  // once the worker has ended.
  void Stop();

signals:
  // After the cycle's last host call; total as CheckEmails returned it.
  void Finished(std::optional<int> total);

private:
  class TWorkerHost;
  // From the worker: queues a call for the host's thread.
  void Post(std::function<void()> call);
  // On the host's thread: delivers the queued calls in order.
  void Deliver();
  void Join();
  void StartPending();

  TCheckContext &FContext;
  TCheckHost &FHost;
  bool FRunning = false;
  bool FDelivering = false;
  std::thread FWorker;
  std::mutex FQueueMutex;
  std::deque<std::function<void()>> FQueue;
  // Bumped by Stop(): calls posted by an ended cycle are dropped.
  std::shared_ptr<std::atomic<int>> FGeneration;
  TAccountSnapshot FPending; // accounts to check alone when the running check ends
};
