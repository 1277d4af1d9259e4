/*
 * Relays loopback TCP connections to a target port, holding every chunk it receives until a fixed
 * delay has passed before sending it on. One background thread runs a poll loop over a wake pipe,
 * the listening socket and, for each accepted connection, two directions that each read from one
 * socket and write to the other. Received bytes are queued with a due time, and a socket is polled
 * for output only once its front chunk is due. The poll timeout is set to wake for the earliest
 * pending chunk. When a side ends and its queue drains, the peer's write half is shut down, and a
 * pair is closed once both directions are shut. The destructor stops the loop through the pipe and
 * joins the thread before closing any descriptor.
 */
#include "DelayProxy.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// The bytes of one recv, and the time they may be sent on.
struct TChunk {
  TClock::time_point Due;
  QByteArray Bytes;
};

// One side's bytes on their way to the other side.
struct TDirection {
  int From = -1;
  int To = -1;
  std::deque<TChunk> Queue;
  qsizetype Sent = 0; // of the first chunk
  bool Ended = false; // From reached end of stream
  // Set after SHUT_WR on To, so each direction is half-closed only once.
  bool ShutDown = false;
};

// The two directions share the two sockets crosswise. LastWasDown starts true, so the client's
// first bytes count as a turn.
struct TPair {
  TDirection Up;   // client to server
  TDirection Down; // server to client
  bool LastWasDown = true;
  TClock::time_point LastUp{}; // when the client last sent
  bool Done() const { return Up.ShutDown && Down.ShutDown; }
};

// Blocking connect to the loopback port. Returns -1 on any failure and closes the socket if one
// was made.
int ConnectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    if (fd >= 0)
      ::close(fd);
    return -1;
  }
  return fd;
}

// Non-blocking, so recv and send return EAGAIN instead of stalling the single thread. TCP_NODELAY
// sends small chunks at once, so the kernel adds no delay of its own.
void Prepare(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

// Binding port zero lets the kernel choose a free port, which getsockname reads back. The thread
// starts last, once every descriptor is valid.
TDelayProxy::TDelayProxy(std::uint16_t targetPort, int delayMs)
    : FTarget(targetPort), FDelayMs(delayMs) {
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(FListenFd, 16) != 0 ||
      ::getsockname(FListenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
      ::pipe2(FWakeFd, O_CLOEXEC) != 0)
    throw std::runtime_error("delay proxy: cannot listen on 127.0.0.1");
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Run(); });
}

// The byte makes the pipe readable, so Run breaks out of its loop. Join comes before closing the
// descriptors Run polls.
TDelayProxy::~TDelayProxy() {
  const char stop = 'x';
  (void)!::write(FWakeFd[1], &stop, 1);
  FThread.join();
  ::close(FListenFd);
  ::close(FWakeFd[0]);
  ::close(FWakeFd[1]);
}

void TDelayProxy::Run() {
  std::vector<std::unique_ptr<TPair>> pairs;
  const auto delay = std::chrono::milliseconds(FDelayMs);
  for (;;) {
    // Layout: 0 is the pipe, 1 is the listener, then Up in, Up out, Down in, Down out for each
    // pair. The loop from index 2 must walk the pairs in this same order.
    std::vector<pollfd> fds{{FWakeFd[0], POLLIN, 0}, {FListenFd, POLLIN, 0}};
    auto next = TClock::time_point::max();
    const auto now = TClock::now();
    for (const auto &pair : pairs)
      for (TDirection *d : {&pair->Up, &pair->Down}) {
        // Reading stops while much is queued, so a slow side slows the other.
        fds.push_back({d->From, short(!d->Ended && d->Queue.size() < 4096 ? POLLIN : 0), 0});
        short out = 0;
        if (!d->Queue.empty()) {
          if (d->Queue.front().Due <= now)
            out = POLLOUT;
          else
            next = std::min(next, d->Queue.front().Due);
        }
        fds.push_back({d->To, out, 0});
      }
    int timeout = -1;
    if (next != TClock::time_point::max())
      timeout = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
      return;
    if (fds[0].revents)
      break;
    // One accept per pass. If the target cannot be reached, the client is closed.
    if (fds[1].revents & POLLIN) {
      const int client = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = client >= 0 ? ConnectTo(FTarget) : -1;
      if (server >= 0) {
        Prepare(client);
        Prepare(server);
        auto pair = std::make_unique<TPair>();
        pair->Up.From = pair->Down.To = client;
        pair->Up.To = pair->Down.From = server;
        pairs.push_back(std::move(pair));
      } else if (client >= 0) {
        ::close(client);
      }
      // A new pair would misalign the index walk below with this pass's fds.
      continue; // the poll set changed
    }
    size_t index = 2;
    for (const auto &pair : pairs)
      for (TDirection *d : {&pair->Up, &pair->Down}) {
        const pollfd &in = fds[index++];
        const pollfd &out = fds[index++];
        // On hang-up or error, recv returns 0 or fails, which marks the direction Ended.
        if (in.revents & (POLLIN | POLLHUP | POLLERR)) {
          char buffer[65536];
          const ssize_t n = ::recv(d->From, buffer, sizeof buffer, 0);
          if (n > 0) {
            FBytes += n;
            // The due time is stamped on arrival, so each chunk waits the full delay regardless of
            // what is queued ahead of it.
            d->Queue.push_back({TClock::now() + delay, QByteArray(buffer, n)});
            const bool up = d == &pair->Up;
            // A turn is client data after server data. With a 50 ms delay, the round-trip
            // threshold is 50*2*9/10 = 90 ms of client silence.
            if (up && pair->LastWasDown) {
              ++FTurns;
              // Silent for a whole round trip (10 % slack): it waited.
              if (TClock::now() - pair->LastUp >= delay * 2 * 9 / 10)
                ++FRoundTrips;
            }
            if (up)
              pair->LastUp = TClock::now();
            pair->LastWasDown = !up;
          } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            d->Ended = true;
          }
        }
        if (out.revents & (POLLOUT | POLLERR | POLLHUP)) {
          // Sends due chunks in order until the socket would block. Sent carries a partly sent
          // front chunk over to the next pass.
          while (!d->Queue.empty() && d->Queue.front().Due <= TClock::now()) {
            const QByteArray &bytes = d->Queue.front().Bytes;
            const ssize_t n =
                ::send(d->To, bytes.constData() + d->Sent, bytes.size() - d->Sent, MSG_NOSIGNAL);
            if (n <= 0) {
              if (n < 0 && errno != EAGAIN && errno != EINTR)
                d->Queue.clear(), d->Ended = true;
              break;
            }
            d->Sent += n;
            if (d->Sent == bytes.size()) {
              d->Queue.pop_front();
              d->Sent = 0;
            }
          }
        }
        // Half-closing only after the queue drains passes end of stream on after all the data.
        if (d->Ended && d->Queue.empty() && !d->ShutDown) {
          ::shutdown(d->To, SHUT_WR);
          d->ShutDown = true;
        }
      }
    for (auto it = pairs.begin(); it != pairs.end();) {
      if ((*it)->Done()) {
        ::close((*it)->Up.From);
        ::close((*it)->Up.To);
        // Up.From is the client and Up.To is the server, so the two closes above cover both
        // sockets.
        it = pairs.erase(it);
      } else {
        ++it;
      }
    }
  }
  // On stop, the remaining pairs are closed without sending what is still queued.
  for (const auto &pair : pairs) {
    ::close(pair->Up.From);
    ::close(pair->Up.To);
  }
}
