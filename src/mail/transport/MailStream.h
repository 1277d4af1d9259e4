#pragma once

#include "mail/transport/ConnectionEnv.h"
#include "mail/transport/ServerText.h"
#include "storage/AccountItems.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Where and how to connect. SslMethod is the account's TLS version code and is
// read only when UseTls or UseStartTls is set.
struct TStreamSettings {
  QString HostName;
  int Port = 0;
  bool UseTls = false;      // TLS from the first byte
  bool UseStartTls = false; // plain first; UpgradeToTls() later
  int SslMethod = 1;
  int ConnectTimeoutMs = 10000;
  int ReadTimeoutMs = 10000;
  // The whole conversation from Open() on (0: unbounded), plus the data
  // allowance for the bytes that arrive.
  int OverallTimeoutMs = 0;
  QString ExtraCaFile;                  // trusted beside the system's roots
  const TCancelToken *Cancel = nullptr; // ends every wait at once
  TMailStats *Stats = nullptr;

  // A plain connection to host and port with the context's time limits,
  // trust, cancel token and counters; the caller sets the TLS fields.
  static TStreamSettings To(const QString &host, int port, const TMailTimeouts &timeouts,
                            TConnectionEnv &context);
  // The connection to an account's server on the given port.
  static TStreamSettings For(const TAccountItemData &account, int port,
                             const TMailTimeouts &timeouts, TConnectionEnv &context);
};

// A TCP connection, optionally with implicit TLS from the first byte, with
// line-oriented reads. Every failure raises TMailError. After a time-out, an
// unexpected end of stream or a protocol error the stream counts as broken:
// IsOpen() is false and nothing more should be sent.
class TMailStream {
public:
  static constexpr qsizetype MaxLineLength = 1 << 20;

  TMailStream();
  ~TMailStream();
  TMailStream(const TMailStream &) = delete;
  TMailStream &operator=(const TMailStream &) = delete;

  // Resolves (within the connect time-out), connects (each address in turn,
  // sharing one connect time-out, so a silent address leaves time for the
  // next) and, with implicit TLS, runs the handshake and verifies the server.
  void Open(const TStreamSettings &settings);
  bool IsOpen() const;
  bool IsTls() const;
  void Close();

  // The STARTTLS step, once the server has given its go-ahead: runs the
  // handshake as for implicit TLS. Anything the server sent after the
  // go-ahead is an error, since it cannot be told apart from injected data.
  void UpgradeToTls();

  // Starts the overall deadline of the next reply: every read until the next
  // call must end within timeoutMs. A reply that carries a whole message
  // (bulk) gets an allowance for the bytes that actually arrive (a large
  // message on a slow line), never beyond MaxReplyMs. The per-read time-out
  // applies as well.
  void BeginReply(int timeoutMs, bool bulk = false);
  static constexpr int MaxReplyMs = 10 * 60 * 1000;
  // Bytes per second a reply is allowed for its data beyond timeoutMs.
  static constexpr qint64 DataAllowanceBytesPerSecond = 64 << 10;

  // Queues bytes for the server. They go out when a read needs an answer,
  // at Flush(), or as soon as enough is queued; while they go out, whatever
  // the server sends meanwhile is read and kept, so that neither side can
  // stall the other. Pipelined commands therefore leave in few packets.
  void Write(const QByteArray &bytes);
  void Write(const char *data, qsizetype size);
  void Flush();
  // One line without its line end (CRLF, or a bare LF).
  QByteArray ReadLine();
  // The same without a copy: valid until the next call on the stream. The
  // line end read stays behind the view's data until then.
  QByteArrayView ReadLineView();
  // True when the next line starts with prefix (letter case ignored); waits
  // only as long as it takes to tell, and reads nothing.
  bool NextLineStartsWith(QByteArrayView prefix);
  // The next line without its line feed (a CR before it is handed on), in
  // pieces as they arrive, for the rare line that may pass MaxLineLength;
  // more than maxSize bytes is a protocol error.
  void ReadLineTo(const std::function<void(const char *, qsizetype)> &consume, qsizetype maxSize);
  // Exactly count bytes (an IMAP literal).
  QByteArray ReadExact(qsizetype count);
  // The same, handed on in pieces as they arrive instead of gathered.
  void ReadExactTo(qsizetype count, const std::function<void(const char *, qsizetype)> &consume);

  // Marks the stream broken (the caller found the conversation out of step).
  void MarkBroken();

  // Lets the kernel find a peer that vanished without a word (a push
  // connection waits silently for hours): after idleS seconds of silence it
  // probes every intervalS seconds, and count unanswered probes, or data
  // left unacknowledged as long, fail the connection; the next wait then
  // raises. Costs no wake-up of ours. Only on an open stream.
  void SetKeepAlive(int idleS, int intervalS, int count);
  // Bounds the rest of the conversation to ms from now (0: no bound), as
  // the settings' OverallTimeoutMs bounds it from the start: a push
  // connection holds each check it runs to the bound of a check of its own.
  void SetOverallLimit(int ms);

  // Waits up to timeoutMs for the server to send something unasked (a push
  // connection's announcement); true when unread bytes are here. A silent
  // server is no error: false, and the stream stays usable. Ending the check
  // and a closed connection raise as any read does. A wakeFd that becomes
  // readable ends the wait too: false, with woken set.
  bool WaitForData(int timeoutMs, int wakeFd = -1, bool *woken = nullptr);

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
