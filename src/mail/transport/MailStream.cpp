#include "mail/transport/MailStream.h"

#include "core/Error.h"
#include "mail/transport/MailStats.h"
#include "mail/transport/NameLookup.h"
#include "mail/transport/TlsPolicy.h"
#include "mail/transport/TrustStore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

[[noreturn]] void Fail(const QString &text, TMailErrorKind kind = mkOther,
                       const QString &detail = QString()) {
  throw TMailError(text, kind, detail);
}

QString CancelledText() {
  return QStringLiteral("The check was ended");
}

struct TSslCtxFree {
  void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};
struct TSslFree {
  void operator()(SSL *ssl) const { SSL_free(ssl); }
};

} // namespace

struct TMailStream::TImpl {
  TStreamSettings Settings;
  int Fd = -1;
  // A descriptor whose readiness ends a WaitForData early, and whether it did.
  int WakeFd = -1;
  bool Woken = false;
  std::unique_ptr<SSL_CTX, TSslCtxFree> Ctx;
  std::unique_ptr<SSL, TSslFree> Ssl;
  bool Broken = false;
  // The overall deadline of the reply being read (BeginReply), and the
  // latest it may be moved to by the data allowance.
  TClock::time_point ReplyDeadline = TClock::time_point::max();
  TClock::time_point ReplyLimit = TClock::time_point::max();
  int ReplyTimeoutMs = 0;
  // The overall deadline of the conversation (OverallTimeoutMs), moved on
  // by the data allowance like a bulk reply's.
  TClock::time_point OverallDeadline = TClock::time_point::max();
  QByteArray Buffer;
  qsizetype Start = 0;   // first unread byte of Buffer
  qsizetype Scanned = 0; // bytes after Start known to hold no line feed

  ~TImpl() { CloseSocket(); }

  void CloseSocket() {
    Ssl.reset();
    if (Fd >= 0)
      ::close(Fd);
    Fd = -1;
  }

  QString Where() const {
    return QStringLiteral("%1 port %2").arg(Settings.HostName).arg(Settings.Port);
  }

  [[noreturn]] void Break(const QString &text, TMailErrorKind kind = mkOther,
                          const QString &detail = QString()) {
    Broken = true;
    Fail(text, kind, detail);
  }

  void AddWait(TClock::time_point started) {
    if (Settings.Stats)
      Settings.Stats->NetworkWaitNs += (TClock::now() - started).count();
  }

  // Raises when the check was ended or the conversation ran out of time.
  void CheckLimits() {
    if (Settings.Cancel && Settings.Cancel->IsCancelled())
      Break(CancelledText(), mkCancelled);
    if (TClock::now() >= OverallDeadline)
      Break(QStringLiteral("%1 kept the check busy for more than %2 s")
                .arg(Where())
                .arg(Settings.OverallTimeoutMs / 1000),
            mkTooLong, QString::number(Settings.OverallTimeoutMs / 1000));
  }

  // Waits for events until deadline; false on time-out. The cancel token's
  // descriptor is watched beside the socket, so ending a check ends the wait.
  bool WaitFor(short events, TClock::time_point deadline) {
    const auto started = TClock::now();
    for (;;) {
      CheckLimits();
      const auto until = std::min(deadline, OverallDeadline);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()).count();
      if (left <= 0) {
        AddWait(started);
        if (until == OverallDeadline)
          CheckLimits();
        return false;
      }
      pollfd p[3] = {{Fd, events, 0},
                     {Settings.Cancel ? Settings.Cancel->WaitFd() : -1, POLLIN, 0},
                     {WakeFd, POLLIN, 0}};
      const int n =
          ::poll(p, WakeFd >= 0 ? 3 : 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
      if (n < 0 && errno == EINTR)
        continue;
      AddWait(started);
      if (n < 0)
        Break(QStringLiteral("Waiting for %1 failed: %2").arg(Where(), strerror(errno)));
      if (p[1].revents != 0)
        CheckLimits();
      if (WakeFd >= 0 && p[2].revents != 0)
        Woken = true;
      if (n > 0)
        return true;
      if (TClock::now() >= OverallDeadline)
        CheckLimits();
      return false;
    }
  }

  TClock::time_point ReadDeadline() const {
    return TClock::now() + std::chrono::milliseconds(Settings.ReadTimeoutMs);
  }

  void ConnectTcp() {
    // The socket is ours while a connect waits, so that an ended check can
    // close it; a failed attempt's socket is closed by the lookup unit.
    Fd = ConnectToHost(Settings.HostName, Settings.Port, Settings.ConnectTimeoutMs, Settings.Cancel,
                       Where(), [this](int fd, TClock::time_point deadline) {
                         Fd = fd;
                         const bool ready = WaitFor(POLLOUT, deadline);
                         Fd = -1;
                         return ready;
                       });
  }

  // Runs one SSL call until it completes, waiting for the socket as asked.
  // Returns its result (> 0) or the SSL error code.
  template <typename TCall>
  int SslRetry(TCall call, TClock::time_point deadline, int &error,
               const QString &timeoutText = {}) {
    for (;;) {
      ERR_clear_error();
      const int n = call();
      if (n > 0)
        return n;
      error = SSL_get_error(Ssl.get(), n);
      short events = 0;
      if (error == SSL_ERROR_WANT_READ)
        events = POLLIN;
      else if (error == SSL_ERROR_WANT_WRITE)
        events = POLLOUT;
      else
        return n;
      if (!WaitFor(events, deadline))
        Break(timeoutText.isEmpty() ? QStringLiteral("Timed out waiting for %1").arg(Where())
                                    : timeoutText,
              mkTimeout, QString::number((Settings.ConnectTimeoutMs + 999) / 1000));
    }
  }

  // Everything that can fail without the server, before connecting.
  void PrepareTls() { Ctx.reset(NewClientTlsContext(Settings.SslMethod, Settings.ExtraCaFile)); }

  void Handshake() {
    Ssl.reset(SSL_new(Ctx.get()));
    if (!Ssl || SSL_set_fd(Ssl.get(), Fd) != 1)
      Fail(QStringLiteral("Cannot create a TLS connection: ") + OpenSslErrorText());
    SetPeerToVerify(Ssl.get(), Settings.HostName);
    int error = 0;
    const auto deadline = TClock::now() + std::chrono::milliseconds(Settings.ConnectTimeoutMs);
    if (SslRetry([this] { return SSL_connect(Ssl.get()); }, deadline, error) > 0)
      return;
    FailHandshake(Ssl.get(), Settings.HostName, Where());
  }

  // Bytes of Out written so far / the length an interrupted SSL_write must
  // be repeated with (OpenSSL wants the same length again).
  QByteArray Out;
  qsizetype OutStart = 0;
  int SslWriteLength = 0;

  qsizetype Pending() const { return Out.size() - OutStart; }

  // Writes what it can of Out without waiting. True on progress; events
  // gets what the socket must become ready for before more can go.
  bool TryWrite(short &events) {
    if (Pending() == 0)
      return false;
    qsizetype n = 0;
    if (Ssl) {
      SSL_set_mode(Ssl.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
      const int length =
          SslWriteLength ? SslWriteLength : int(std::min<qsizetype>(Pending(), 1 << 20));
      ERR_clear_error();
      const int written = SSL_write(Ssl.get(), Out.constData() + OutStart, length);
      if (written <= 0) {
        const int error = SSL_get_error(Ssl.get(), written);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
          SslWriteLength = length;
          events |= error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
          return false;
        }
        Break(QStringLiteral("TLS error writing to %1: %2").arg(Where(), OpenSslErrorText()));
      }
      SslWriteLength = 0;
      n = written;
    } else {
      const ssize_t sent = ::send(Fd, Out.constData() + OutStart, Pending(), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR)
          return true;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          events |= POLLOUT;
          return false;
        }
        Break(QStringLiteral("Writing to %1 failed: %2")
                  .arg(Where(), QString::fromLocal8Bit(strerror(errno))));
      }
      n = sent;
    }
    OutStart += n;
    if (OutStart == Out.size()) {
      Out.clear();
      OutStart = 0;
    } else if (OutStart >= (1 << 20) && OutStart >= Out.size() / 2) {
      Out.remove(0, OutStart);
      OutStart = 0;
    }
    return true;
  }

  // Reads what the socket has into Buffer without waiting. True when bytes
  // arrived; raises at end of stream.
  bool TryRead(short &events) {
    char chunk[65536];
    qsizetype got = 0;
    if (Ssl) {
      ERR_clear_error();
      const int n = SSL_read(Ssl.get(), chunk, sizeof chunk);
      if (n <= 0) {
        const int error = SSL_get_error(Ssl.get(), n);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
          events |= error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
          return false;
        }
        if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0))
          Break(QStringLiteral("Connection closed by %1").arg(Where()));
        Break(QStringLiteral("TLS error reading from %1: %2").arg(Where(), OpenSslErrorText()));
      }
      got = n;
    } else {
      const ssize_t n = ::recv(Fd, chunk, sizeof chunk, 0);
      if (n == 0)
        Break(QStringLiteral("Connection closed by %1").arg(Where()));
      if (n < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
          Break(QStringLiteral("Reading from %1 failed: %2")
                    .arg(Where(), QString::fromLocal8Bit(strerror(errno))));
        events |= POLLIN;
        return false;
      }
      got = n;
    }
    if (Settings.Stats)
      Settings.Stats->BytesRead += got;
    const auto allowance =
        std::chrono::nanoseconds(got * 1000000000 / TMailStream::DataAllowanceBytesPerSecond);
    if (ReplyDeadline != TClock::time_point::max())
      ReplyDeadline = std::min(ReplyLimit, ReplyDeadline + allowance);
    if (OverallDeadline != TClock::time_point::max())
      OverallDeadline += allowance;
    if (Start > 0 && Start >= Buffer.size() / 2) {
      Buffer.remove(0, Start);
      Start = 0;
    }
    Buffer.append(chunk, got);
    return true;
  }

  // Appends what the socket has to Buffer, writing pending output meanwhile
  // so that a server waiting to read our commands can go on answering.
  // The time-out restarts whenever the server takes some of our output.
  // Raises when the read or the whole reply runs out of time; the reply
  // deadline is checked before reading too, so a flooding server never
  // keeps us reading.
  void Fill() {
    auto readDeadline = ReadDeadline();
    for (;;) {
      CheckLimits();
      if (TClock::now() >= ReplyDeadline)
        Break(ReplyLate(), mkTimeout, QString::number((ReplyTimeoutMs + 999) / 1000));
      short events = 0;
      while (TryWrite(events))
        readDeadline = ReadDeadline();
      if (TryRead(events))
        return;
      const bool replyBound = ReplyDeadline < readDeadline;
      if (!WaitFor(events, replyBound ? ReplyDeadline : readDeadline))
        Break(
            replyBound ? ReplyLate()
                       : QStringLiteral("Reading from %1 timed out after %2 ms")
                             .arg(Where())
                             .arg(Settings.ReadTimeoutMs),
            mkTimeout,
            QString::number(((replyBound ? ReplyTimeoutMs : Settings.ReadTimeoutMs) + 999) / 1000));
    }
  }

  QString ReplyLate() const {
    return QStringLiteral("No complete reply from %1 within %2 ms")
        .arg(Where())
        .arg(ReplyTimeoutMs);
  }

  // Writes all of Out. Replies that arrive meanwhile are read into Buffer
  // (up to a bound), so a server blocked on sending them can read on.
  void Flush() {
    auto deadline = ReadDeadline();
    while (Pending() > 0) {
      // Nothing more goes out once the check is ended: a message cut off
      // in its DATA never gets its final ".", so the server discards it.
      CheckLimits();
      short events = 0;
      if (TryWrite(events)) {
        deadline = ReadDeadline();
        continue;
      }
      if (Buffer.size() - Start < MaxBufferedWhileWriting)
        while (TryRead(events)) {
          if (Buffer.size() - Start >= MaxBufferedWhileWriting) {
            events &= ~POLLIN;
            break;
          }
        }
      if (!WaitFor(events, deadline))
        Break(QStringLiteral("Writing to %1 timed out after %2 ms")
                  .arg(Where())
                  .arg(Settings.ReadTimeoutMs),
              mkTimeout, QString::number((Settings.ReadTimeoutMs + 999) / 1000));
    }
  }

  static constexpr qsizetype MaxBufferedWhileWriting = qsizetype(64) << 20;
  static constexpr qsizetype FlushThreshold = qsizetype(256) << 10;
};

TMailStream::TMailStream() : FImpl(std::make_unique<TImpl>()) {}

TMailStream::~TMailStream() = default;

void TMailStream::Open(const TStreamSettings &settings) {
  static std::once_flag ignorePipe;
  // A write to a socket the server has closed must raise an error, not end
  // the program; the TLS layer writes with write(2), which signals.
  std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
  Close();
  FImpl->Settings = settings;
  if (settings.Cancel && settings.Cancel->IsCancelled())
    Fail(CancelledText(), mkCancelled);
  if (settings.OverallTimeoutMs > 0)
    FImpl->OverallDeadline = TClock::now() + std::chrono::milliseconds(settings.OverallTimeoutMs);
  if (settings.Port < 1 || settings.Port > 65535)
    Fail(QStringLiteral("Port %1 is outside 1 to 65535").arg(settings.Port));
  if (settings.HostName.trimmed().isEmpty())
    Fail(QStringLiteral("No host name is set"));
  if (settings.UseTls || settings.UseStartTls)
    FImpl->PrepareTls();
  FImpl->ConnectTcp();
  try {
    if (settings.UseTls)
      FImpl->Handshake();
  } catch (...) {
    FImpl->CloseSocket();
    throw;
  }
}

bool TMailStream::IsOpen() const {
  return FImpl->Fd >= 0 && !FImpl->Broken;
}

bool TMailStream::IsTls() const {
  return FImpl->Ssl != nullptr;
}

void TMailStream::UpgradeToTls() {
  TImpl &d = *FImpl;
  if (d.Fd < 0)
    Fail(QStringLiteral("Not connected"));
  if (d.Ssl || !d.Ctx || !d.Settings.UseStartTls || d.Pending() > 0)
    Fail(QStringLiteral("Internal error: no TLS upgrade was planned for this connection"));
  // The server speaks no more until our handshake begins: bytes already here
  // (read with the go-ahead, or waiting in the socket) were put in the stream
  // by someone else, and would otherwise be taken as replies sent under TLS.
  char probe;
  const ssize_t waiting = ::recv(d.Fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  if (d.Start < d.Buffer.size() || waiting > 0)
    d.Break(
        QStringLiteral("Protocol error: %1 sent data after agreeing to start TLS").arg(d.Where()));
  try {
    d.Handshake();
  } catch (...) {
    d.Broken = true;
    throw;
  }
}

void TMailStream::BeginReply(int timeoutMs, bool bulk) {
  TImpl &d = *FImpl;
  const auto now = TClock::now();
  d.ReplyTimeoutMs = timeoutMs;
  d.ReplyDeadline = now + std::chrono::milliseconds(timeoutMs);
  d.ReplyLimit =
      bulk ? now + std::chrono::milliseconds(std::max(timeoutMs, MaxReplyMs)) : d.ReplyDeadline;
}

void TMailStream::SetOverallLimit(int ms) {
  FImpl->Settings.OverallTimeoutMs = ms;
  FImpl->OverallDeadline =
      ms > 0 ? TClock::now() + std::chrono::milliseconds(ms) : TClock::time_point::max();
}

void TMailStream::Close() {
  if (FImpl->Ssl && !FImpl->Broken) {
    ERR_clear_error();
    SSL_shutdown(FImpl->Ssl.get()); // best effort, non-blocking: no waiting for the reply
  }
  FImpl->CloseSocket();
  FImpl->Ctx.reset();
  FImpl->Broken = false;
  FImpl->ReplyDeadline = FImpl->ReplyLimit = TClock::time_point::max();
  FImpl->OverallDeadline = TClock::time_point::max();
  FImpl->Buffer.clear();
  FImpl->Start = FImpl->Scanned = 0;
  FImpl->Out.clear();
  FImpl->OutStart = 0;
  FImpl->SslWriteLength = 0;
}

void TMailStream::MarkBroken() {
  FImpl->Broken = true;
}

bool TMailStream::WaitForData(int timeoutMs, int wakeFd, bool *woken) {
  TImpl &d = *FImpl;
  if (d.Fd < 0)
    Fail(QStringLiteral("Not connected"));
  if (woken)
    *woken = false;
  const auto deadline = TClock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (d.Start < d.Buffer.size())
      return true;
    short events = 0;
    while (d.TryWrite(events)) {
    }
    // TLS records that carry no data (session tickets) wake the poll but
    // leave the buffer empty: wait on.
    if (d.TryRead(events))
      continue;
    d.WakeFd = wakeFd;
    d.Woken = false;
    const bool ready = d.WaitFor(events ? events : short(POLLIN), deadline);
    d.WakeFd = -1;
    if (d.Woken) {
      if (woken)
        *woken = true;
      return false;
    }
    if (!ready)
      return false;
  }
}

void TMailStream::Write(const QByteArray &bytes) {
  Write(bytes.constData(), bytes.size());
}

void TMailStream::Write(const char *data, qsizetype size) {
  TImpl &d = *FImpl;
  if (d.Fd < 0)
    Fail(QStringLiteral("Not connected"));
  d.Out.append(data, size);
  if (d.Pending() >= TImpl::FlushThreshold)
    d.Flush();
}

void TMailStream::Flush() {
  TImpl &d = *FImpl;
  if (d.Fd < 0)
    Fail(QStringLiteral("Not connected"));
  d.Flush();
}

QByteArray TMailStream::ReadLine() {
  return ReadLineView().toByteArray();
}

QByteArrayView TMailStream::ReadLineView() {
  TImpl &d = *FImpl;
  if (d.Fd < 0)
    Fail(QStringLiteral("Not connected"));
  for (;;) {
    const char *begin = d.Buffer.constData() + d.Start;
    const qsizetype available = d.Buffer.size() - d.Start;
    const void *lf = std::memchr(begin + d.Scanned, '\n', available - d.Scanned);
    if (lf) {
      qsizetype length = static_cast<const char *>(lf) - begin;
      const qsizetype consumed = length + 1;
      if (length > MaxLineLength)
        d.Break(QStringLiteral("Protocol error: %1 sent a line longer than 1 MiB").arg(d.Where()));
      if (length > 0 && begin[length - 1] == '\r')
        --length;
      d.Start += consumed;
      d.Scanned = 0;
      return QByteArrayView(begin, length);
    }
    d.Scanned = available;
    if (available > MaxLineLength + 1)
      d.Break(QStringLiteral("Protocol error: %1 sent a line longer than 1 MiB").arg(d.Where()));
    d.Fill();
  }
}

bool TMailStream::NextLineStartsWith(QByteArrayView prefix) {
  TImpl &d = *FImpl;
  if (d.Fd < 0)
    Fail(QStringLiteral("Not connected"));
  for (;;) {
    const char *begin = d.Buffer.constData() + d.Start;
    const qsizetype available = d.Buffer.size() - d.Start;
    const qsizetype compared = std::min(available, prefix.size());
    if (QByteArrayView(begin, compared).compare(prefix.first(compared), Qt::CaseInsensitive) != 0)
      return false;
    if (compared == prefix.size())
      return true;
    if (std::memchr(begin, '\n', available))
      return false;
    d.Fill();
  }
}

void TMailStream::ReadLineTo(const std::function<void(const char *, qsizetype)> &consume,
                             qsizetype maxSize) {
  TImpl &d = *FImpl;
  if (d.Fd < 0)
    Fail(QStringLiteral("Not connected"));
  qsizetype total = 0;
  for (;;) {
    const char *begin = d.Buffer.constData() + d.Start;
    const qsizetype available = d.Buffer.size() - d.Start;
    const void *lf = std::memchr(begin, '\n', available);
    const qsizetype take = lf ? static_cast<const char *>(lf) - begin : available;
    if ((total += take) > maxSize)
      d.Break(QStringLiteral("Protocol error: %1 sent a line longer than %2 bytes")
                  .arg(d.Where())
                  .arg(maxSize));
    if (take > 0)
      consume(begin, take);
    d.Start += lf ? take + 1 : take;
    d.Scanned = 0;
    if (lf)
      return;
    d.Fill();
  }
}

QByteArray TMailStream::ReadExact(qsizetype count) {
  // Grown as the data arrives, never reserved up front: the count is the
  // server's word, and a size announced but never sent must cost nothing.
  QByteArray result;
  ReadExactTo(count, [&](const char *data, qsizetype size) { result.append(data, size); });
  return result;
}

void TMailStream::ReadExactTo(qsizetype count,
                              const std::function<void(const char *, qsizetype)> &consume) {
  TImpl &d = *FImpl;
  if (d.Fd < 0)
    Fail(QStringLiteral("Not connected"));
  while (count > 0) {
    const qsizetype available = d.Buffer.size() - d.Start;
    if (available == 0) {
      d.Fill();
      continue;
    }
    const qsizetype take = std::min(available, count);
    consume(d.Buffer.constData() + d.Start, take);
    d.Start += take;
    d.Scanned = 0;
    count -= take;
  }
}

TStreamSettings TStreamSettings::To(const QString &host, int port, const TMailTimeouts &timeouts,
                                    TConnectionEnv &context) {
  TStreamSettings settings;
  settings.HostName = host;
  settings.Port = port;
  settings.ConnectTimeoutMs = timeouts.ConnectMs;
  settings.ReadTimeoutMs = timeouts.ReadMs;
  settings.OverallTimeoutMs = timeouts.OverallMs;
  settings.ExtraCaFile = context.Settings.ExtraCaFile;
  settings.Cancel = &context.CancelToken;
  settings.Stats = &context.Stats;
  return settings;
}

TStreamSettings TStreamSettings::For(const TAccountItemData &account, int port,
                                     const TMailTimeouts &timeouts, TConnectionEnv &context) {
  TStreamSettings settings = To(account.HostName, port, timeouts, context);
  settings.UseTls = account.Security == asSSLTLS;
  settings.UseStartTls = account.Security == asSTARTTLS;
  settings.SslMethod = account.SSLMethod;
  return settings;
}

void TMailStream::SetKeepAlive(int idleS, int intervalS, int count) {
  if (FImpl->Fd < 0)
    return;
  const int on = 1;
  const unsigned userTimeoutMs = unsigned(idleS + intervalS * count) * 1000u;
  const auto set = [this](int level, int name, const void *value, socklen_t size) {
    if (::setsockopt(FImpl->Fd, level, name, value, size) != 0)
      throw TMailError(QStringLiteral("Cannot watch the connection: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
  };
  set(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  set(IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
  set(IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
  set(IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  // Without it, a probe cannot end a connection that has unacknowledged
  // data (a renewal sent into the void): then retransmission rules, which
  // take a quarter of an hour.
  set(IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}
