#pragma once

#include "core/OwnedThread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A fixed number of check workers, started by the constructor and joined by
// the destructor, that run tasks in the order they were given. The bound on
// the threads is the bound on the accounts checked at once.
class TWorkerPool {
public:
  explicit TWorkerPool(int threads);
  ~TWorkerPool(); // ends the tasks not started, waits for the running ones, joins
  TWorkerPool(const TWorkerPool &) = delete;
  TWorkerPool &operator=(const TWorkerPool &) = delete;

  // Any thread.
  void Run(std::function<void()> task);
  // Drops the tasks not started yet and waits until none runs (called on
  // any thread but a worker's).
  void Drain();

private:
  void Work();

  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FIdle;
  std::deque<std::function<void()>> FTasks;
  int FRunning = 0;
  bool FEnding = false;
  std::vector<std::unique_ptr<TOwnedThread>> FThreads;
};
