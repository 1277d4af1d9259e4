#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// A loopback server that plays one fuzz input as the server's side of a
// conversation: it accepts one connection, sends the input, ends its sending
// and reads whatever the client says until the client closes. The clients
// under test connect through their ordinary Connect(), so no seam is needed.
class TFuzzServer {
public:
  TFuzzServer() {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(FListen, 4) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
      std::abort();
    FPort = ntohs(address.sin_port);
  }

  int Port() const { return FPort; }

  // Runs client, which must connect once and close its connection before it
  // returns, while the input is served.
  template <typename TClient> void Serve(const uint8_t *data, size_t size, TClient client) {
    std::thread server([this, data, size] { ServeOne(data, size); });
    client();
    server.join();
  }

private:
  void ServeOne(const uint8_t *data, size_t size) {
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1)
      std::abort(); // the client never connected: the target is wrong
    const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      std::abort();
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0)
        break; // the client stopped listening and closed
      done += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
  }

  int FListen = -1;
  int FPort = 0;
};
