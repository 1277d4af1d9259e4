/*
 * Fixed threads take tasks from one shared queue under one mutex; FRunning counts the tasks under
 * way, so Drain can wait on FIdle until it reaches zero.
 */
#include "mail/monitor/WorkerPool.h"

#include <QtGlobal>

TWorkerPool::TWorkerPool(int threads) {
  for (int i = 0; i < threads; ++i) {
    FThreads.push_back(std::make_unique<TOwnedThread>("check-worker"));
    FThreads.back()->Start([this] { Work(); });
  }
}

TWorkerPool::~TWorkerPool() {
  {
    std::lock_guard lock(FMutex);
    // Tasks not yet started are dropped; woken workers see FEnding and return, and a running task
    // finishes before its thread is joined.
    FEnding = true;
    FTasks.clear();
  }
  FWake.notify_all();
  for (const auto &thread : FThreads)
    thread->Join();
}

void TWorkerPool::Run(std::function<void()> task) {
  {
    std::lock_guard lock(FMutex);
    FTasks.push_back(std::move(task));
  }
  FWake.notify_one();
}

void TWorkerPool::Drain() {
  for ([[maybe_unused]] const auto &thread : FThreads)
    Q_ASSERT(!thread->IsCurrent()); // a worker cannot wait for itself
  std::unique_lock lock(FMutex);
  FTasks.clear();
  FIdle.wait(lock, [this] { return FRunning == 0; });
}

void TWorkerPool::Work() {
  std::unique_lock lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FEnding || !FTasks.empty(); });
    if (FEnding)
      return;
    std::function<void()> task = std::move(FTasks.front());
    FTasks.pop_front();
    ++FRunning;
    // The lock is released while the task runs, so Run and the other workers are not held up.
    lock.unlock();
    task(); // a task catches its own errors
    lock.lock();
    if (--FRunning == 0)
      FIdle.notify_all();
  }
}
