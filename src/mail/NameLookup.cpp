/*
 * Converts a host name into TCP addresses under a deadline and a cancel token. Literal addresses
 * are converted on the calling thread. Names are looked up on a detached thread that shares a
 * mutex-guarded state with the waiting caller, and whether the result is stored or freed is
 * settled under that mutex. The result reaches the caller as an owning TAddrList.
 */
#include "mail/NameLookup.h"

#include "core/Error.h"
#include "mail/CheckContext.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

[[noreturn]] void Fail(const QString &text, TMailErrorKind kind = mkOther,
                       const QString &detail = QString()) {
  throw TMailError(text, kind, detail);
}

} // namespace

// A name lookup that gives up after timeoutMs. getaddrinfo cannot be
// interrupted, so it runs on a thread of its own; a lookup given up on
// finishes there and frees its own result.
TAddrList Resolve(const QString &hostName, int port, int timeoutMs, const TCancelToken *cancel) {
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
  auto lookup = [host, service](addrinfo **list) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    return ::getaddrinfo(host.constData(), service.constData(), &hints, list);
  };
  // A temporary failure (EAI_AGAIN) is reported as mkOther rather than mkNotFound, so it is not
  // shown as an unknown server.
  auto fail = [&hostName](int rc) {
    Fail(QStringLiteral("Host name not found: %1 (%2)")
             .arg(hostName, QString::fromLocal8Bit(gai_strerror(rc))),
         rc == EAI_AGAIN ? mkOther : mkNotFound);
  };
  in6_addr probe;
  if (::inet_pton(AF_INET, host.constData(), &probe) == 1 ||
      ::inet_pton(AF_INET6, host.constData(), &probe) == 1) {
    addrinfo *list = nullptr;
    if (const int rc = lookup(&list); rc != 0)
      fail(rc);
    return TAddrList(list);
  }
  // Shared ownership keeps the state alive for the thread after Resolve has raised and returned.
  auto state = std::make_shared<TState>();
  std::thread([state, lookup] {
    addrinfo *list = nullptr;
    const int rc = lookup(&list);
    std::lock_guard lock(state->Mutex);
    // The caller set this before it raised, so nobody will read List and the thread frees it
    // itself.
    if (state->Abandoned) {
      if (list)
        ::freeaddrinfo(list);
      return;
    }
    state->Rc = rc;
    state->List = list;
    state->Finished = true;
    state->Done.notify_all();
  }).detach();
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
      // The detail is the time-out in whole seconds rounded up, e.g. 1500 ms gives 2.
      Fail(QStringLiteral("Looking up %1 timed out after %2 ms").arg(hostName).arg(timeoutMs),
           mkTimeout, QString::number((timeoutMs + 999) / 1000));
    }
    state->Done.wait_for(lock, std::chrono::milliseconds(20));
  }
  if (state->Rc != 0)
    fail(state->Rc);
  return TAddrList(state->List);
}
