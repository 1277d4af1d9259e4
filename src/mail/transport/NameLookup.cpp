#include "mail/transport/NameLookup.h"

#include "core/Error.h"
#include "core/OwnedThread.h"
#include "mail/transport/ConnectionEnv.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

[[noreturn]] void Fail(const QString &text, TMailErrorKind kind = mkOther,
                       const QString &detail = QString()) {
  throw TMailError(text, kind, detail);
}

} // namespace

struct TNameLookupPool::TState {
  TLookupFunction Lookup;
  std::mutex Mutex;
  std::condition_variable Wake;
  std::deque<std::function<void(const TLookupFunction &)>> Queue;
  std::vector<std::unique_ptr<TOwnedThread>> Threads;
  int Idle = 0;     // threads waiting for a job
  int Starting = 0; // threads started that have not taken a job yet
  bool Ending = false;

  void Work() {
    std::unique_lock lock(Mutex);
    --Starting;
    for (;;) {
      ++Idle;
      Wake.wait(lock, [this] { return Ending || !Queue.empty(); });
      --Idle;
      if (Queue.empty())
        return; // ending
      auto job = std::move(Queue.front());
      Queue.pop_front();
      lock.unlock();
      job(Lookup);
      lock.lock();
    }
  }
};

TNameLookupPool::TNameLookupPool(TLookupFunction lookup) : FState(std::make_unique<TState>()) {
  FState->Lookup = lookup ? std::move(lookup) : TLookupFunction(::getaddrinfo);
}

TNameLookupPool::~TNameLookupPool() {
  {
    std::lock_guard lock(FState->Mutex);
    FState->Ending = true;
    // A queued lookup's caller has given up by now: the pool goes with the
    // program or the test that made it.
    FState->Queue.clear();
  }
  FState->Wake.notify_all();
  for (auto &thread : FState->Threads)
    thread->Join();
}

void TNameLookupPool::Run(std::function<void(const TLookupFunction &)> job) {
  std::lock_guard lock(FState->Mutex);
  FState->Queue.push_back(std::move(job));
  // Every thread busy (some may be stalled in the resolver): one more.
  if (FState->Idle + FState->Starting < int(FState->Queue.size()) &&
      int(FState->Threads.size()) < MaxThreads) {
    ++FState->Starting;
    auto &thread = FState->Threads.emplace_back(std::make_unique<TOwnedThread>("vandrel-lookup"));
    thread->Start([state = FState.get()] { state->Work(); });
  }
  FState->Wake.notify_one();
}

int TNameLookupPool::Threads() const {
  std::lock_guard lock(FState->Mutex);
  return int(FState->Threads.size());
}

TNameLookupPool &TNameLookupPool::Shared() {
  static const pid_t parent = ::getpid();
  static TNameLookupPool pool;
  if (::getpid() == parent)
    return pool;
  // A forked child has none of its parent's threads, so the parent's pool
  // would never answer there: the child gets one of its own, made by its
  // first lookup (while it runs on the forking thread alone) and left to the
  // child's end, as the parent's copy is.
  static std::atomic<pid_t> owner = 0;
  static std::atomic<TNameLookupPool *> own = nullptr;
  if (owner.load() != ::getpid()) {
    own.store(new TNameLookupPool);
    owner.store(::getpid());
  }
  return *own.load();
}

// A name lookup that gives up after timeoutMs: the lookup runs on the pool;
// one given up on finishes there and frees its own result.
TAddrList Resolve(const QString &hostName, int port, int timeoutMs, const TCancelToken *cancel,
                  TNameLookupPool *pool) {
  struct TState {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    bool Abandoned = false;
    int Rc = 0;
    addrinfo *List = nullptr;
  };
  const QByteArray host = hostName.toUtf8();
  const QByteArray service = QByteArray::number(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  auto fail = [&hostName](int rc) {
    Fail(QStringLiteral("Host name not found: %1 (%2)")
             .arg(hostName, QString::fromLocal8Bit(gai_strerror(rc))),
         rc == EAI_AGAIN ? mkOther : mkNotFound);
  };
  in6_addr probe;
  if (::inet_pton(AF_INET, host.constData(), &probe) == 1 ||
      ::inet_pton(AF_INET6, host.constData(), &probe) == 1) {
    addrinfo *list = nullptr;
    if (const int rc = ::getaddrinfo(host.constData(), service.constData(), &hints, &list); rc != 0)
      fail(rc);
    return TAddrList(list);
  }
  auto state = std::make_shared<TState>();
  (pool ? *pool : TNameLookupPool::Shared())
      .Run([state, host, service, hints](const TLookupFunction &lookup) {
        addrinfo *list = nullptr;
        const int rc = lookup(host.constData(), service.constData(), &hints, &list);
        std::lock_guard lock(state->Mutex);
        if (state->Abandoned) {
          if (list)
            ::freeaddrinfo(list);
          return;
        }
        state->Rc = rc;
        state->List = list;
        state->Finished = true;
        state->Done.notify_all();
      });
  std::unique_lock lock(state->Mutex);
  // Woken in slices so that an ended check does not wait for the lookup.
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  while (!state->Finished) {
    if (cancel && cancel->IsCancelled()) {
      state->Abandoned = true;
      Fail(QStringLiteral("The check was ended"), mkCancelled);
    }
    if (TClock::now() >= deadline) {
      state->Abandoned = true;
      Fail(QStringLiteral("Looking up %1 timed out after %2 ms").arg(hostName).arg(timeoutMs),
           mkTimeout, QString::number((timeoutMs + 999) / 1000));
    }
    state->Done.wait_for(lock, std::chrono::milliseconds(20));
  }
  if (state->Rc != 0)
    fail(state->Rc);
  return TAddrList(state->List);
}

int ConnectToHost(const QString &hostName, int port, int timeoutMs, const TCancelToken *cancel,
                  const QString &where, const TWaitWritable &waitWritable) {
  const auto deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  const TAddrList list = Resolve(hostName, port, timeoutMs, cancel);
  int left = 0;
  for (addrinfo *ai = list.get(); ai; ai = ai->ai_next)
    ++left;
  QString lastError;
  bool refused = false;
  for (addrinfo *ai = list.get(); ai; ai = ai->ai_next, --left) {
    // The time that is left is shared among the addresses not yet tried:
    // an address that swallows the connection leaves time for the next.
    const auto now = TClock::now();
    if (now >= deadline)
      break;
    const auto attemptDeadline = now + (deadline - now) / left;
    const int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastError = QString::fromLocal8Bit(strerror(errno));
      continue;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        refused = refused || errno == ECONNREFUSED;
        lastError = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        continue;
      }
      if (!waitWritable(fd, attemptDeadline)) {
        ::close(fd);
        lastError = QStringLiteral("timed out");
        continue;
      }
      int error = 0;
      socklen_t length = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
      if (error != 0) {
        refused = refused || error == ECONNREFUSED;
        lastError = QString::fromLocal8Bit(strerror(error));
        ::close(fd);
        continue;
      }
    }
    return fd;
  }
  if (lastError == QStringLiteral("timed out") || lastError.isEmpty())
    Fail(QStringLiteral("Connecting to %1 timed out after %2 ms").arg(where).arg(timeoutMs),
         mkTimeout, QString::number((timeoutMs + 999) / 1000));
  Fail(QStringLiteral("Cannot connect to %1: %2").arg(where, lastError),
       refused ? mkRefused : mkOther);
}
