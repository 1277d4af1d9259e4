#pragma once

#include "storage/AccountItems.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Where and how to connect. SslMethod is the account's TLS version code and is
// read only when UseTls is set.
struct TStreamSettings {
  QString HostName;
  int Port = 0;
  bool UseTls = false;
  int SslMethod = 1;
  int ConnectTimeoutMs = 10000;
  int ReadTimeoutMs = 10000;

  // The connection to an account's server on the given port.
  static TStreamSettings For(const TAccountItemData &account, int port, int connectTimeoutMs,
                             int readTimeoutMs);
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

  // Resolves, connects (each address in turn, within one connect time-out)
  // and, with TLS, runs the handshake and verifies the server.
  void Open(const TStreamSettings &settings);
  bool IsOpen() const;
  void Close();

  // Queues bytes for the server. They go out when a read needs an answer,
  // at Flush(), or as soon as enough is queued; while they go out, whatever
  // the server sends meanwhile is read and kept, so that neither side can
  // stall the other. Pipelined commands therefore leave in few packets.
  void Write(const QByteArray &bytes);
  void Write(const char *data, qsizetype size);
  void Flush();
  // One line without its line end (CRLF, or a bare LF).
  QByteArray ReadLine();
  // The same without a copy: valid until the next call on the stream.
  QByteArrayView ReadLineView();
  // Exactly count bytes (an IMAP literal).
  QByteArray ReadExact(qsizetype count);
  // The same, handed on in pieces as they arrive instead of gathered.
  void ReadExactTo(qsizetype count, const std::function<void(const char *, qsizetype)> &consume);

  // Marks the stream broken (the caller found the conversation out of step).
  void MarkBroken();

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// A CA certificate file trusted in addition to the system's roots, for every
// later TLS connection of the process. Empty = only the system's roots.
void SetExtraTrustedCaFile(const QString &path);

// Raises TMailError when a value meant for a command line holds CR, LF or NUL
// (it could end the command and start another). what names the value.
void CheckCommandValue(const QString &value, const QString &what);

// A server reply as text for an error message: at most 300 characters, with
// any of the secrets that the server may have echoed replaced by "***".
QString ReplyText(const QByteArray &line, const QStringList &secrets = {});
