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

// The addresses of hostName (a name or a literal address) for a TCP
// connection to port. Gives up after timeoutMs, or at once when cancel is
// cancelled; raises TMailError on failure.
TAddrList Resolve(const QString &hostName, int port, int timeoutMs,
                  const TCancelToken *cancel = nullptr);

// Waits until fd can be written to (its connect has ended), false when the
// deadline passed first.
using TWaitWritable = std::function<bool(int fd, std::chrono::steady_clock::time_point deadline)>;

// A non-blocking TCP socket connected to one of hostName's addresses, tried
// in turn within timeoutMs in all: the time left is shared among the
// addresses not yet tried, so one that swallows the connection leaves time
// for the next. where names the server in errors; raises TMailError.
int ConnectToHost(const QString &hostName, int port, int timeoutMs, const TCancelToken *cancel,
                  const QString &where, const TWaitWritable &waitWritable);
