/*
 * Sends OAuth2 token requests as a hand-written HTTP/1.1 POST over the program's own mail stream.
 * PostTokenRequest checks the endpoint, encodes the fields, reads the status line and headers, and
 * lets ReadBody take the body by chunking or Content-Length. ParseTokenReply sorts the answer into
 * a reply or an error kind. Stream failures become temporary errors; ParseTokenReply's errors pass
 * unchanged, because it runs after the try block.
 */
#include "mail/auth/TokenEndpoint.h"

#include "core/Error.h"
#include "mail/transport/ConnectionEnv.h"
#include "mail/transport/MailStream.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

// Caps a body at 1 MiB (1 << 20 bytes), for chunked and Content-Length answers alike.
constexpr qsizetype MaxBody = qsizetype(1) << 20;

// Loopback is judged by name only: "localhost", "::1" or any address starting "127.".
bool IsLoopback(const QString &host) {
  return host == QLatin1String("localhost") || host == QLatin1String("::1") ||
         host.startsWith(QLatin1String("127."));
}

QByteArray ReadBody(TMailStream &stream, const QList<QByteArray> &headers) {
  qsizetype length = -1;
  bool chunked = false;
  // Header names are compared without case; a later Content-Length replaces an earlier one.
  for (const QByteArray &header : headers) {
    const qsizetype colon = header.indexOf(':');
    const QByteArray name = header.left(colon).trimmed().toLower();
    const QByteArray value = header.mid(colon + 1).trimmed();
    if (name == "content-length")
      length = value.toLongLong();
    else if (name == "transfer-encoding" && value.toLower().contains("chunked"))
      chunked = true;
  }
  // Chunked encoding wins over Content-Length when both are present.
  if (chunked) {
    QByteArray body;
    for (;;) {
      bool ok = false;
      // Each chunk size is hex, with any extension after ";" dropped, so "1a;x=y" means 26 bytes;
      // a bad number, or a running total over MaxBody, fails as temporary.
      const qsizetype size = stream.ReadLine().split(';').value(0).trimmed().toLongLong(&ok, 16);
      if (!ok || size < 0 || body.size() + size > MaxBody)
        throw TMailError(QStringLiteral("The sign-in server sent a broken answer"), mkTemporary,
                         QStringLiteral("broken answer from the sign-in server"));
      if (size == 0)
        return body;
      body += stream.ReadExact(size);
      // Consumes the line break that ends each chunk's data.
      stream.ReadLine();
    }
  }
  // Without chunking a Content-Length is required; when none is given, length stays at -1 and the
  // read fails.
  if (length < 0 || length > MaxBody)
    throw TMailError(QStringLiteral("The sign-in server sent an answer without a length"),
                     mkTemporary, QStringLiteral("broken answer from the sign-in server"));
  return stream.ReadExact(length);
}

} // namespace

QByteArray EncodeForm(const TFormFields &fields) {
  QByteArray body;
  for (const auto &[name, value] : fields) {
    if (!body.isEmpty())
      body += '&';
    // Example: the fields (grant_type, refresh_token) and (scope, a b) encode as
    // "grant_type=refresh_token&scope=a%20b".
    body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return body;
}

TTokenReply ParseTokenReply(int status, const QByteArray &body) {
  const QJsonDocument document = QJsonDocument::fromJson(body);
  const QJsonObject json = document.object();
  // A 5xx status, or a body that is not a JSON object, is treated as trouble that may pass.
  if (status >= 500 || !document.isObject()) {
    const QString what = status >= 500
                             ? QStringLiteral("error %1 from the sign-in server").arg(status)
                             : QStringLiteral("an answer that is not JSON from the "
                                              "sign-in server");
    throw TMailError(QStringLiteral("The sign-in server failed: ") + what, mkTemporary, what);
  }
  const QString error = json.value(QStringLiteral("error")).toString();
  // Checked before the status, so invalid_grant on a 400 answer still means signing in again.
  if (error == QLatin1String("invalid_grant"))
    throw TMailError(QStringLiteral("Sign-in expired: sign in again"), mkSignInExpired);
  TTokenReply reply;
  reply.AccessToken = json.value(QStringLiteral("access_token")).toString();
  if (status != 200 || !error.isEmpty() || reply.AccessToken.isEmpty()) {
    // The error code is the provider's word, never a token; cut it short.
    const QString code = error.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : error.left(60);
    throw TMailError(QStringLiteral("The sign-in server refused: ") + code);
  }
  // expires_in may be a number or a numeric string; absent or unreadable, it gives 0.
  reply.ExpiresIn = json.value(QStringLiteral("expires_in")).toVariant().toLongLong();
  reply.RefreshToken = json.value(QStringLiteral("refresh_token")).toString();
  reply.IdToken = json.value(QStringLiteral("id_token")).toString();
  return reply;
}

TTokenReply PostTokenRequest(TConnectionEnv &context, const QString &endpoint,
                             const TFormFields &fields) {
  const QUrl url(endpoint);
  const bool tls = url.scheme() == QLatin1String("https");
  // A token in plain text is only safe where it never leaves the machine.
  if (!url.isValid() || url.host().isEmpty() ||
      !(tls || (url.scheme() == QLatin1String("http") && IsLoopback(url.host()))))
    throw TMailError(QStringLiteral("The sign-in server's address is not an https address: ") +
                     url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
  // The token request uses the IMAP time limits from the context's settings.
  const TMailTimeouts &timeouts = context.Settings.Imap;
  TStreamSettings settings =
      TStreamSettings::To(url.host(), url.port(tls ? 443 : 80), timeouts, context);
  settings.UseTls = tls;
  settings.SslMethod = sslvSSLv23;

  const QByteArray body = EncodeForm(fields);
  QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
  // An endpoint with no path asks for "/"; a query is kept after "?".
  if (path.isEmpty())
    path = "/";
  if (url.hasQuery())
    path += '?' + url.query(QUrl::FullyEncoded).toUtf8();
  // The Host header names the port only when the URL gave one, for example "localhost:8080".
  const QByteArray host = url.host(QUrl::FullyEncoded).toUtf8() +
                          (url.port() > 0 ? ':' + QByteArray::number(url.port()) : QByteArray());
  int status = 0;
  QByteArray answer;
  try {
    TMailStream stream;
    stream.Open(settings);
    stream.Write("POST " + path + " HTTP/1.1\r\nHost: " + host +
                 "\r\nContent-Type: application/x-www-form-urlencoded\r\nAccept: "
                 "application/json\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    stream.BeginReply(timeouts.ReplyMs);
    const QList<QByteArray> statusLine = stream.ReadLine().split(' ');
    status = statusLine.value(1).toInt();
    // The status line "HTTP/1.1 200 OK" gives 200; a line not starting "HTTP/", or a status below
    // 100, is refused.
    if (!statusLine.value(0).startsWith("HTTP/") || status < 100)
      throw TMailError(QStringLiteral("The sign-in server does not speak HTTP"), mkTemporary,
                       QStringLiteral("no HTTP answer from the sign-in server"));
    QList<QByteArray> headers;
    // Headers end at the first empty line; any past the first 100 are read and dropped.
    for (QByteArray line = stream.ReadLine(); !line.isEmpty(); line = stream.ReadLine())
      if (headers.size() < 100)
        headers << line;
    answer = ReadBody(stream, headers);
    stream.Close();
  } catch (const TMailError &error) {
    // Cancellation and temporary errors pass as they are; any other stream error is rewrapped as
    // mkTemporary.
    if (error.Kind() == mkCancelled || error.Kind() == mkTemporary)
      throw;
    // The provider could not be reached: that passes, the sign-in stands.
    throw TMailError(
        QStringLiteral("The sign-in server could not be reached: ") + error.Message(), mkTemporary,
        QStringLiteral("the sign-in server could not be reached (") + error.Message() + ')');
  }
  return ParseTokenReply(status, answer);
}
