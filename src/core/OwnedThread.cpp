#include "core/OwnedThread.h"

#include <QtGlobal>
#include <exception>
#include <pthread.h>

TOwnedThread::TOwnedThread(QByteArray name) : FName(std::move(name)) {
  Q_ASSERT(FName.size() <= 15);
}

TOwnedThread::~TOwnedThread() {
  Join();
}

void TOwnedThread::Start(std::function<void()> work) {
  Join();
  FThread = std::thread([name = FName, work = std::move(work)] {
    ::pthread_setname_np(::pthread_self(), name.constData());
    try {
      work();
    } catch (const std::exception &error) {
      // The thread's work catches what it can report; anything else must
      // not end the whole program from a worker.
      qWarning("Thread %s ended by an exception: %s", name.constData(), error.what());
    } catch (...) {
      qWarning("Thread %s ended by an exception", name.constData());
    }
  });
}

void TOwnedThread::Join() {
  Q_ASSERT_X(!IsCurrent(), "TOwnedThread::Join", "a thread cannot join itself");
  if (FThread.joinable())
    FThread.join();
}
