#pragma once

#include <QtGlobal>
#include <atomic>
#include <thread>

// The one thread that may call a unit's methods. A method that must run on
// one thread says so in its comment and asserts it with ASSERT_ON_THREAD,
// which costs nothing in release builds. Bound to the creating thread;
// Bind() moves it (a worker binds itself when it starts).
class TThreadAffinity {
public:
  TThreadAffinity() : FId(std::this_thread::get_id()) {}
  void Bind() { FId.store(std::this_thread::get_id(), std::memory_order_relaxed); }
  bool IsCurrent() const {
    return FId.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

private:
  std::atomic<std::thread::id> FId;
};

#define ASSERT_ON_THREAD(affinity)                                                                 \
  Q_ASSERT_X((affinity).IsCurrent(), Q_FUNC_INFO, "called on the wrong thread")
