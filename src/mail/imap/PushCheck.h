#pragma once

#include "storage/AccountItems.h"

#include <condition_variable>
#include <functional>
#include <mutex>

class TImapClient;
class TScanMemory;
struct TImapMailboxState;

// A check of one account that its push connection runs between two IDLEs,
// for a check worker: the connection vouches for the state, the worker's
// routine scans.
struct TPushCheckJob {
  const TAccountItemData &Account;
  // The account's memory: the connection runs the scan only when it holds
  // records of the mailbox under the UIDVALIDITY the connection selected.
  TScanMemory *Memory = nullptr;
  // The scan on client, which has INBOX selected as selected says: true
  // when it listed messages; raises on any failure.
  std::function<bool(TImapClient &client, const TImapMailboxState &selected)> Scan;
};

enum TPushCheckOutcome {
  poDone,    // checked on the push connection; the status is set
  poFallBack // not done (no connection idling, the server or the state): check anew
};

// Where a check worker hands a check to an account's push connection and
// waits for it. The worker blocks in Check() until the watcher's thread has
// run the job or found that it cannot; a connection that is not idling,
// or goes while the job waits, answers poFallBack at once. Check() is
// called from any thread, one job at a time (the monitor checks an account
// once at a time); the rest on the watcher's thread.
class TPushCheckChannel {
public:
  TPushCheckChannel();
  ~TPushCheckChannel();
  TPushCheckChannel(const TPushCheckChannel &) = delete;
  TPushCheckChannel &operator=(const TPushCheckChannel &) = delete;

  // found: the scan listed messages (as QueryIMAPHeaders returns), when done.
  TPushCheckOutcome Check(TPushCheckJob &job, bool &found);

  // Readable while a job waits to be taken: the watcher polls it beside its socket.
  int WakeFd() const { return FWakeFd; }
  // The connection idles: jobs are taken from now on.
  void Open();
  // The connection is gone: a waiting job falls back, and later ones at once.
  void Close();
  // The waiting job, or nullptr; the watcher answers it with Answer().
  TPushCheckJob *Take();
  void Answer(TPushCheckOutcome outcome, bool found = false);

private:
  int FWakeFd = -1;
  std::mutex FMutex;
  std::condition_variable FAnswered;
  bool FOpen = false;
  TPushCheckJob *FJob = nullptr; // waiting or running
  bool FTaken = false;
  bool FDone = false;
  TPushCheckOutcome FOutcome = poFallBack;
  bool FFound = false;
};
