/*
 * A loopback server that plays a list of scripts, one per accepted connection and in order.
 * TScript's builders append TSteps, Run accepts one connection per script, and Serve walks that
 * script's steps: sending bytes, reading and matching lines, reading a DATA body up to ".",
 * switching to TLS, or holding until the client closes. Received lines, errors and the most lines
 * seen in one read are kept under FMutex for the test thread. WaitFinished waits on FDone until
 * every script's connection has ended.
 */
#include "support/ScriptedServer.h"

#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

TScript &TScript::Send(const QByteArrayList &lines) {
  TStep step;
  step.Kind = TStep::skSend;
  for (const QByteArray &line : lines)
    step.Raw += line + "\r\n";
  FSteps.push_back(step);
  return *this;
}

TScript &TScript::SendRaw(const QByteArray &bytes) {
  TStep step;
  step.Kind = TStep::skSend;
  step.Raw = bytes;
  FSteps.push_back(step);
  return *this;
}

// A negative count repeats until the server stops or a write fails.
TScript &TScript::Repeat(const QByteArray &bytes, int intervalMs, int count) {
  TStep step;
  step.Kind = TStep::skRepeat;
  step.Raw = bytes;
  step.IntervalMs = intervalMs;
  step.Count = count;
  FSteps.push_back(step);
  return *this;
}

TScript &TScript::Expect(const QByteArray &line, const QByteArrayList &reply) {
  TStep step;
  step.Kind = TStep::skExpect;
  step.Pattern = line;
  step.Reply = reply;
  FSteps.push_back(step);
  return *this;
}

TScript &TScript::ExpectMatch(const QString &regex, const QByteArrayList &reply) {
  TStep step;
  step.Kind = TStep::skExpect;
  step.Pattern = regex.toUtf8();
  step.IsRegex = true;
  step.Reply = reply;
  FSteps.push_back(step);
  return *this;
}

TScript &TScript::ExpectContinuation(const QByteArray &line, const QByteArrayList &reply) {
  Expect(line, reply);
  // A continuation line is matched like any other but does not replace the current tag.
  FSteps.back().IsContinuation = true;
  return *this;
}

TScript &TScript::ExpectData(const QByteArrayList &reply) {
  TStep step;
  step.Kind = TStep::skExpectData;
  step.Reply = reply;
  FSteps.push_back(step);
  return *this;
}

TScript &TScript::Hold() {
  TStep step;
  step.Kind = TStep::skHold;
  FSteps.push_back(step);
  return *this;
}

TScript &TScript::StartTls() {
  TStep step;
  step.Kind = TStep::skStartTls;
  FSteps.push_back(step);
  return *this;
}

TScript &TScript::Close() {
  TStep step;
  step.Kind = TStep::skClose;
  FSteps.push_back(step);
  return *this;
}

namespace {

// One accepted connection, plain or TLS, with blocking line reads.
class TConnection {
public:
  // onRead receives the number of newlines in each chunk read from the socket.
  TConnection(int fd, SSL *ssl, std::function<void(int)> onRead)
      : FFd(fd), FSsl(ssl), FOnRead(std::move(onRead)) {}

  // Switches to TLS; false when the handshake fails or the client sent
  // something before it (which the TLS layer would never see).
  bool StartTls(SSL *ssl, QString &error) {
    if (!FBuffer.isEmpty()) {
      error = QStringLiteral("client sent data before the TLS handshake");
      SSL_free(ssl);
      return false;
    }
    SSL_set_fd(ssl, FFd);
    // On failure this frees ssl; on success the connection owns it and the destructor shuts it
    // down and frees it.
    if (SSL_accept(ssl) != 1) {
      char text[256];
      ERR_error_string_n(ERR_get_error(), text, sizeof text);
      error = QStringLiteral("TLS handshake failed: ") + text;
      SSL_free(ssl);
      return false;
    }
    FSsl = ssl;
    return true;
  }
  ~TConnection() {
    if (FSsl) {
      SSL_shutdown(FSsl);
      SSL_free(FSsl);
    }
    ::close(FFd);
  }

  // False at end of stream.
  bool ReadLine(QByteArray &line) {
    for (;;) {
      // Lines end at LF and a trailing CR is dropped: "a1 NOOP\r\n" gives "a1 NOOP".
      const qsizetype end = FBuffer.indexOf('\n');
      if (end >= 0) {
        line = FBuffer.left(end);
        if (line.endsWith('\r'))
          line.chop(1);
        FBuffer.remove(0, end + 1);
        return true;
      }
      char chunk[16384];
      const int n = FSsl ? SSL_read(FSsl, chunk, sizeof chunk)
                         : static_cast<int>(::recv(FFd, chunk, sizeof chunk, 0));
      if (n <= 0)
        return false;
      // Feeds MaxLinesPerRead: a chunk "A\r\nB\r\n" counts 2, which shows the client sent both
      // lines in one go.
      FOnRead(int(std::count(chunk, chunk + n, '\n')));
      FBuffer.append(chunk, n);
    }
  }

  bool Write(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      // Partial writes loop until every byte is out; any error or zero return fails.
      const int n =
          FSsl ? SSL_write(FSsl, bytes.constData() + done, static_cast<int>(bytes.size() - done))
               : static_cast<int>(
                     ::send(FFd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL));
      if (n <= 0)
        return false;
      done += n;
    }
    return true;
  }

private:
  int FFd;
  SSL *FSsl;
  std::function<void(int)> FOnRead;
  QByteArray FBuffer;
};

QByteArray ExpandTag(const QByteArray &line, const QByteArray &tag) {
  QByteArray result = line;
  // Every "$TAG" is replaced: "$TAG OK done" with tag "a3" becomes "a3 OK done".
  return result.replace("$TAG", tag);
}

} // namespace

TScriptedServer::TScriptedServer(std::vector<TScript> scripts, const TScriptedTls &tls)
    : FScripts(std::move(scripts)), FTls(tls) {
  // A TLS context exists only when a certificate is given; without one a StartTls step records an
  // error.
  if (!FTls.CertFile.isEmpty()) {
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx ||
        SSL_CTX_use_certificate_chain_file(ctx, FTls.CertFile.toLocal8Bit().constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, FTls.KeyFile.toLocal8Bit().constData(),
                                    SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("scripted server: cannot load the certificate");
    // A negative level keeps OpenSSL's default, and a zero version leaves that bound unset.
    if (FTls.SecurityLevel >= 0)
      SSL_CTX_set_security_level(ctx, FTls.SecurityLevel);
    if ((FTls.MinVersion && SSL_CTX_set_min_proto_version(ctx, FTls.MinVersion) != 1) ||
        (FTls.MaxVersion && SSL_CTX_set_max_proto_version(ctx, FTls.MaxVersion) != 1))
      throw std::runtime_error("scripted server: cannot set the TLS versions");
    FSslCtx = ctx;
  }
  FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (FListenFd < 0 || ::bind(FListenFd, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
      ::listen(FListenFd, 8) != 0 ||
      ::getsockname(FListenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    throw std::runtime_error("scripted server: cannot listen on 127.0.0.1");
  FPort = ntohs(address.sin_port);
  FThread = std::thread([this] { Run(); });
}

TScriptedServer::~TScriptedServer() {
  // FStopping is read by Run after each accept and by Repeat loops between writes.
  FStopping = true;
  // Wakes a blocked accept() or read on Linux.
  ::shutdown(FListenFd, SHUT_RDWR);
  // Run may reset FConnFd to -1 at any time, so it is loaded once here.
  const int conn = FConnFd.load();
  if (conn >= 0)
    ::shutdown(conn, SHUT_RDWR);
  FThread.join();
  ::close(FListenFd);
  SSL_CTX_free(static_cast<SSL_CTX *>(FSslCtx));
}

void TScriptedServer::Run() {
  for (const TScript &script : FScripts) {
    // Accept fails once the listening socket is shut down, which ends Run with FFinished below the
    // number of scripts.
    const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      break;
    {
      std::lock_guard lock(FMutex);
      ++FConnections;
    }
    FConnFd = fd;
    // Covers a connection accepted after the destructor had already read FConnFd.
    if (FStopping)
      ::shutdown(fd, SHUT_RDWR);
    Serve(script, fd);
    FConnFd = -1;
    std::lock_guard lock(FMutex);
    ++FFinished;
    FDone.notify_all();
  }
}

void TScriptedServer::Serve(const TScript &script, int fd) {
  SSL *ssl = nullptr;
  // With StartTlsOnly the connection starts in plain text and turns to TLS only at a StartTls
  // step.
  if (FSslCtx && !FTls.StartTlsOnly) {
    ssl = SSL_new(static_cast<SSL_CTX *>(FSslCtx));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
      char text[256];
      ERR_error_string_n(ERR_get_error(), text, sizeof text);
      AddError(QStringLiteral("TLS handshake failed: ") + text);
      SSL_free(ssl);
      ::close(fd);
      return;
    }
  }
  // From here on, conn owns fd and ssl, so every return closes them.
  TConnection conn(fd, ssl, [this](int lines) {
    std::lock_guard lock(FMutex);
    FMaxLinesPerRead = std::max(FMaxLinesPerRead, lines);
  });
  QByteArray tag;
  for (const TScript::TStep &step : script.Steps()) {
    QByteArray line;
    switch (step.Kind) {
    case TScript::TStep::skSend:
      if (!conn.Write(step.Raw))
        return;
      // These steps have no Reply, so continue skips the reply writing below.
      continue;
    // Returning destroys conn, which sends a TLS shutdown if TLS is active and closes the socket.
    case TScript::TStep::skClose:
      return;
    case TScript::TStep::skRepeat:
      for (int i = 0; (step.Count < 0 || i < step.Count) && !FStopping; ++i) {
        if (step.IntervalMs > 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(step.IntervalMs));
        if (!conn.Write(step.Raw))
          return;
      }
      continue;
    case TScript::TStep::skStartTls: {
      QString error;
      // StartTls takes the new SSL object and frees it if the handshake fails.
      if (!FSslCtx || !conn.StartTls(SSL_new(static_cast<SSL_CTX *>(FSslCtx)), error)) {
        AddError(FSslCtx ? error : QStringLiteral("StartTls() without a certificate"));
        return;
      }
      continue;
    }
    case TScript::TStep::skHold:
      // Records every line until the client closes; nothing is ever replied.
      while (conn.ReadLine(line)) {
        std::lock_guard lock(FMutex);
        FReceived << line;
      }
      return;
    case TScript::TStep::skExpectData:
      for (;;) {
        if (!conn.ReadLine(line)) {
          AddError(QStringLiteral("connection closed inside DATA"));
          return;
        }
        {
          std::lock_guard lock(FMutex);
          FReceived << line;
        }
        // The closing "." is recorded too, and dot-stuffed lines are kept as sent.
        if (line == ".")
          break;
      }
      break;
    case TScript::TStep::skExpect: {
      if (!conn.ReadLine(line)) {
        AddError(QStringLiteral("expected \"%1\", connection closed").arg(QString(step.Pattern)));
        return;
      }
      {
        std::lock_guard lock(FMutex);
        FReceived << line;
      }
      // A regex must match the whole line, being anchored; a literal pattern must equal the line
      // exactly, after the CR is removed.
      const bool matches =
          step.IsRegex
              ? QRegularExpression(QRegularExpression::anchoredPattern(QString(step.Pattern)))
                    .match(QString::fromUtf8(line))
                    .hasMatch()
              : line == step.Pattern;
      if (!matches) {
        AddError(QStringLiteral("expected \"%1\", got \"%2\"")
                     .arg(QString(step.Pattern), QString::fromUtf8(line)));
        return;
      }
      if (!step.IsContinuation)
        tag = line.left(line.indexOf(' '));
      break;
    }
    }
    QByteArray reply;
    for (const QByteArray &replyLine : step.Reply)
      reply += ExpandTag(replyLine, tag) + "\r\n";
    // Only steps that fall through from an Expect or ExpectData reach this, and an empty Reply
    // writes nothing.
    if (!reply.isEmpty() && !conn.Write(reply))
      return;
  }
}

void TScriptedServer::AddError(const QString &text) {
  std::lock_guard lock(FMutex);
  FErrors << text;
}

QByteArrayList TScriptedServer::Received() const {
  std::lock_guard lock(FMutex);
  return FReceived;
}

QStringList TScriptedServer::Errors() const {
  std::lock_guard lock(FMutex);
  return FErrors;
}

int TScriptedServer::MaxLinesPerRead() const {
  std::lock_guard lock(FMutex);
  return FMaxLinesPerRead;
}

void TScriptedServer::SetSocketBuffers(int bytes) {
  // Accepted sockets take the listening socket's sizes.
  ::setsockopt(FListenFd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  ::setsockopt(FListenFd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int TScriptedServer::Connections() const {
  std::lock_guard lock(FMutex);
  return FConnections;
}

// FFinished counts ended connections. If Run stopped early, this waits out the timeout and returns
// false.
bool TScriptedServer::WaitFinished(int timeoutMs) const {
  std::unique_lock lock(FMutex);
  return FDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return FFinished == static_cast<int>(FScripts.size()); });
}
