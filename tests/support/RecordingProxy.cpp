/*
 * The constructor binds a listening socket to loopback port 0, reads back the port the system
 * chose, opens a self-pipe and starts a thread in Run. Run accepts one client at a time, and Relay
 * copies bytes both ways between that client and a new connection to the target port. Client bytes
 * are appended to FFromClient under FMutex. The destructor sets FStopping and writes a byte to the
 * pipe, which wakes the poll in Run or Relay so the thread can be joined.
 */
#include "support/RecordingProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// send can write fewer bytes than asked, so it loops. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE.
bool SendAll(int fd, const char *data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0)
      return false;
    data += n;
    size -= n;
  }
  return true;
}

} // namespace

TRecordingProxy::TRecordingProxy(int targetPort) : FTargetPort(targetPort) {
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(FListenFd, 8) != 0 ||
      ::getsockname(FListenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
      ::pipe2(FWakeFds, O_CLOEXEC) != 0)
    throw std::runtime_error("recording proxy: cannot listen on 127.0.0.1");
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Run(); });
}

TRecordingProxy::~TRecordingProxy() {
  FStopping = true;
  (void)!::write(FWakeFds[1], "x", 1);
  FThread.join();
  ::close(FListenFd);
  ::close(FWakeFds[0]);
  ::close(FWakeFds[1]);
}

QByteArray TRecordingProxy::FromClient() const {
  std::lock_guard lock(FMutex);
  return FFromClient;
}

void TRecordingProxy::Run() {
  while (!FStopping) {
    pollfd fds[2] = {{FListenFd, POLLIN, 0}, {FWakeFds[0], POLLIN, 0}};
    // A poll error, or the wake pipe becoming readable, ends the thread. The pipe is never
    // drained, so once woken every later poll returns at once.
    if (::poll(fds, 2, -1) <= 0 || fds[1].revents)
      return;
    // A failed accept just loops back to poll.
    const int client = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) {
      Relay(client);
      ::close(client);
    }
  }
}

void TRecordingProxy::Relay(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(FTargetPort);
  // If the target cannot be reached, Run closes the client, so it sees end of stream.
  if (server < 0 ||
      ::connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
    if (server >= 0)
      ::close(server);
    return;
  }
  for (;;) {
    pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {FWakeFds[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) <= 0 || fds[2].revents)
      break;
    char chunk[16384];
    if (fds[0].revents) {
      const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
      if (n <= 0)
        break;
      {
        std::lock_guard lock(FMutex);
        // Bytes are recorded before forwarding, so they count even if forwarding then fails.
        FFromClient.append(chunk, n);
      }
      if (!SendAll(server, chunk, n))
        break;
    }
    if (fds[1].revents) {
      const ssize_t n = ::recv(server, chunk, sizeof chunk, 0);
      // End of stream or an error on either side ends the whole relay, and both sockets are
      // closed.
      if (n <= 0 || !SendAll(client, chunk, n))
        break;
    }
  }
  ::close(server);
}
