#pragma once

#include <QString>

class TCancelToken;
#include <chrono>
#include <functional>
#include <memory>
#include <netdb.h>

struct TAddrInfoFree {
  void operator()(addrinfo *list) const {
    if (list)
      ::freeaddrinfo(list);
  }
};
using TAddrList = std::unique_ptr<addrinfo, TAddrInfoFree>;

// What looks a name up: getaddrinfo's signature (a test scripts a slow one).
using TLookupFunction = std::function<int(const char *host, const char *service,
                                          const addrinfo *hints, addrinfo **result)>;

// The threads the blocking getaddrinfo calls run on ("vandrel-lookup"), so
// that a caller can give up at its time limit or its cancel: getaddrinfo
// cannot be interrupted. A lookup given up on goes on on its thread, which
// frees its result. A thread is added when every one is busy (a stalled
// resolver holds one until it gives up by its own limit, resolv.conf's
// timeout times attempts), up to MaxThreads; beyond that, lookups wait in
// the queue and their callers give up in time. The threads are owned and
// joined when the pool goes: the idle ones at once, one inside a stalled
// getaddrinfo when the resolver returns. Any thread may call Run.
class TNameLookupPool {
public:
  static constexpr int MaxThreads = 8;
  explicit TNameLookupPool(TLookupFunction lookup = {});
  ~TNameLookupPool();
  TNameLookupPool(const TNameLookupPool &) = delete;
  TNameLookupPool &operator=(const TNameLookupPool &) = delete;

  // Runs job with the pool's lookup function on one of the threads.
  void Run(std::function<void(const TLookupFunction &lookup)> job);
  int Threads() const;
  // The program's pool, joined at its exit; a forked child's own.
  static TNameLookupPool &Shared();

private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// The addresses of hostName (a name or a literal address) for a TCP
// connection to port. Gives up after timeoutMs, or at once when cancel is
// cancelled; raises TMailError on failure. A name is looked up on pool (the
// shared one when null).
TAddrList Resolve(const QString &hostName, int port, int timeoutMs,
                  const TCancelToken *cancel = nullptr, TNameLookupPool *pool = nullptr);

// Waits until fd can be written to (its connect has ended), false when the
// deadline passed first.
using TWaitWritable = std::function<bool(int fd, std::chrono::steady_clock::time_point deadline)>;

// A non-blocking TCP socket connected to one of hostName's addresses, tried
// in turn within timeoutMs in all: the time left is shared among the
// addresses not yet tried, so one that swallows the connection leaves time
// for the next. where names the server in errors; raises TMailError.
int ConnectToHost(const QString &hostName, int port, int timeoutMs, const TCancelToken *cancel,
                  const QString &where, const TWaitWritable &waitWritable);
