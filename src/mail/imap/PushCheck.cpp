/*
 * Check() posts a job under the mutex and bumps the eventfd so the watcher's poll wakes, then
 * sleeps until Answer() sets FDone. Take() drains the counter and hands that job out once. Close()
 * refuses later jobs and answers a waiting one with poFallBack.
 */
#include "mail/imap/PushCheck.h"

#include <cstdint>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

TPushCheckChannel::TPushCheckChannel() {
  FWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FWakeFd < 0)
    throw std::runtime_error("eventfd failed");
}

TPushCheckChannel::~TPushCheckChannel() {
  ::close(FWakeFd);
}

TPushCheckOutcome TPushCheckChannel::Check(TPushCheckJob &job, bool &found) {
  std::unique_lock lock(FMutex);
  // A closed channel, or a job still in flight, falls back at once instead of queueing.
  if (!FOpen || FJob)
    return poFallBack;
  FJob = &job;
  FTaken = false;
  FDone = false;
  const std::uint64_t one = 1;
  (void)!::write(FWakeFd, &one, sizeof one);
  FAnswered.wait(lock, [this] { return FDone; });
  FJob = nullptr;
  found = FFound;
  return FOutcome;
}

void TPushCheckChannel::Open() {
  std::lock_guard lock(FMutex);
  FOpen = true;
}

void TPushCheckChannel::Close() {
  {
    std::lock_guard lock(FMutex);
    FOpen = false;
  }
  Answer(poFallBack);
}

TPushCheckJob *TPushCheckChannel::Take() {
  std::uint64_t count;
  (void)!::read(FWakeFd, &count, sizeof count);
  std::lock_guard lock(FMutex);
  if (!FJob || FTaken || FDone)
    return nullptr;
  FTaken = true;
  return FJob;
}

void TPushCheckChannel::Answer(TPushCheckOutcome outcome, bool found) {
  {
    std::lock_guard lock(FMutex);
    if (!FJob || FDone)
      return;
    FOutcome = outcome;
    FFound = found;
    FDone = true;
  }
  FAnswered.notify_all();
}
