#pragma once

#include <QByteArray>
#include <functional>
#include <thread>

// A long-lived thread of ours: started, owned and joined by one object,
// never detached. The owner first tells its work to end (a cancel token, a
// flag) and then joins; the destructor joins as well, so a thread never
// outlives the object whose members it uses. Start, Join and the destructor
// are called on the owner's thread, never on the thread itself.
class TOwnedThread {
public:
  // name: up to 15 characters, shown by debuggers and ps.
  explicit TOwnedThread(QByteArray name);
  ~TOwnedThread(); // Join()
  TOwnedThread(const TOwnedThread &) = delete;
  TOwnedThread &operator=(const TOwnedThread &) = delete;

  // Runs work on a new thread; a previous run must have ended its work
  // (it is joined first). An exception escaping work ends that run only.
  void Start(std::function<void()> work);
  // Waits until the work has returned; nothing when not started.
  void Join();
  // Started and not joined yet (the work may have returned already).
  bool Joinable() const { return FThread.joinable(); }
  // True on the thread itself.
  bool IsCurrent() const { return std::this_thread::get_id() == FThread.get_id(); }

private:
  QByteArray FName;
  std::thread FThread;
};
