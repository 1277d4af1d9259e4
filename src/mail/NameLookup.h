#pragma once

#include <QString>

class TCancelToken;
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
