/*
 * Runs the browser sign-in. Start checks the profile, opens a loopback listener, makes the PKCE
 * verifier and state, and sends the browser to the authorization page. OnConnection adopts each
 * incoming socket, and OnRequest gathers its request and checks the path and state. The first
 * matching return closes the listener, and Redeem posts the code with the verifier to the token
 * endpoint. Finish is the single exit for success, error, cancel and timeout: FDone makes it emit
 * only once, and it tears down the timer, the server and any pending reply.
 */
#include "mail/signin/BrowserSignIn.h"

#include "core/Error.h"
#include "core/ShellServices.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <openssl/rand.h>

namespace {

// Bytes buffered per socket before the request is parsed as it stands, even without its blank
// line: 16 KiB.
constexpr qsizetype MaxRequest = 16 << 10;

QByteArray RandomText(int bytes) {
  // 32 random bytes encode to 43 base64url characters without padding; 16 bytes give 22. If
  // OpenSSL yields no random bytes this raises, because the buffer would otherwise hold no random
  // data.
  QByteArray random(bytes, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char *>(random.data()), bytes) != 1)
    throw TError(QStringLiteral("No random numbers for the sign-in"));
  return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray Page(int status, const QString &title, const QString &text) {
  const QByteArray body =
      ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title.toHtmlEscaped() +
       "</title></head><body><h1>" + title.toHtmlEscaped() + "</h1><p>" + text.toHtmlEscaped() +
       "</p></body></html>")
          .toUtf8();
  // Only 200 and 400 are passed in; any status other than 200 is labelled "Bad Request".
  // Content-Length counts the UTF-8 bytes, so non-ASCII titles are measured correctly.
  return "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Bad Request") +
         "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
         "Connection: close\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

void Answer(QTcpSocket *socket, const QByteArray &page) {
  // disconnectFromHost closes only after the written page has gone out; the disconnected signal
  // then deletes the socket.
  socket->write(page);
  socket->disconnectFromHost();
}

} // namespace

QByteArray NewPkceVerifier() {
  return RandomText(32); // 43 characters
}

QByteArray PkceChallenge(const QByteArray &verifier) {
  return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray NewSignInState() {
  return RandomText(16);
}

TBrowserSignIn::TBrowserSignIn(TOAuthProfile profile, QString loginHint, TShellOpener &opener,
                               QObject *parent)
    : QObject(parent), FProfile(std::move(profile)), FLoginHint(std::move(loginHint)),
      FOpener(opener) {
  FTimeLimit.setSingleShot(true);
  // Single shot; a timeout that comes after the end is ignored by Finish.
  connect(&FTimeLimit, &QTimer::timeout, this, [this] { Finish(TimedOutResult()); });
}

TBrowserSignIn::~TBrowserSignIn() {
  // Ends the server and any token request without a signal.
  FDone = true;
  FRunning = false;
  if (FReply)
    FReply->abort();
}

bool TBrowserSignIn::Start(int timeLimitMs) {
  TSignInResult failed;
  // A fault both emits Finished and returns false, so the caller gets the reason either way.
  failed.Error = ProfileFault(FProfile, {FProfile.AuthorizationEndpoint, FProfile.TokenEndpoint});
  if (!failed.Error.isEmpty()) {
    Finish(failed);
    return false;
  }
  FServer = new QTcpServer(this);
  // The loopback address itself, not "localhost": nothing else on the
  // network can answer for it (RFC 8252 section 8.3).
  if (!FServer->listen(QHostAddress::LocalHost, 0)) {
    failed.Error =
        tr("The sign-in could not listen for the browser's return: %1").arg(FServer->errorString());
    Finish(failed);
    return false;
  }
  connect(FServer, &QTcpServer::newConnection, this, &TBrowserSignIn::OnConnection);
  FVerifier = NewPkceVerifier();
  FState = NewSignInState();
  FRedirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(FServer->serverPort());
  QUrl url(FProfile.AuthorizationEndpoint);
  QUrlQuery query(url);
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  query.addQueryItem(QStringLiteral("client_id"), FProfile.ClientId);
  query.addQueryItem(QStringLiteral("redirect_uri"), FRedirectUri);
  query.addQueryItem(QStringLiteral("scope"), FProfile.Scope);
  query.addQueryItem(QStringLiteral("state"), QString::fromLatin1(FState));
  query.addQueryItem(QStringLiteral("code_challenge"),
                     QString::fromLatin1(PkceChallenge(FVerifier)));
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  // Asks for a refresh token where the provider wants to be asked.
  query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
  query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("consent"));
  if (!FLoginHint.isEmpty())
    query.addQueryItem(QStringLiteral("login_hint"), FLoginHint);
  url.setQuery(query);
  FAuthorizationUrl = url;
  FRunning = true;
  FTimeLimit.start(timeLimitMs);
  if (!FOpener.Open(url.toString(QUrl::FullyEncoded))) {
    failed.Error = tr("No web browser could be opened for the sign-in.");
    Finish(failed);
    return false;
  }
  return true;
}

void TBrowserSignIn::Cancel() {
  Finish(CancelledResult());
}

void TBrowserSignIn::OnConnection() {
  // Drains every pending connection; once the server is gone, the loop ends at once.
  while (QTcpSocket *socket = FServer ? FServer->nextPendingConnection() : nullptr) {
    // Ours, not the server's: the server goes after the first return.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnRequest(socket); });
  }
}

void TBrowserSignIn::OnRequest(QTcpSocket *socket) {
  // The request builds up in a socket property across readyRead calls until the blank line arrives
  // or it reaches MaxRequest.
  QByteArray request = socket->property("request").toByteArray() + socket->readAll();
  if (!request.contains("\r\n\r\n") && request.size() < MaxRequest) {
    socket->setProperty("request", request);
    return;
  }
  socket->setProperty("request", QByteArray());
  // The request line is like "GET /?state=…&code=… HTTP/1.1"; value() gives an empty part when one
  // is missing, so a malformed line fails the method or path check.
  const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
  const QUrl target(QString::fromLatin1(line.value(1)));
  // After Finish, FRunning is false, so a late return gets the 400 page.
  if (!FRunning || line.value(0) != "GET" || target.path() != QLatin1String("/")) {
    Answer(socket, Page(400, tr("Not found"), tr("This address is not part of a sign-in.")));
    return;
  }
  const QUrlQuery query(target);
  // A return without our state is not the browser we sent: it is answered
  // and ignored, and the sign-in goes on waiting for the real one.
  if (query.queryItemValue(QStringLiteral("state")).toLatin1() != FState) {
    Answer(socket, Page(400, tr("Sign-in not recognised"),
                        tr("This answer does not belong to the sign-in that was started.")));
    return;
  }
  const QString error = query.queryItemValue(QStringLiteral("error"));
  const QByteArray code = query.queryItemValue(QStringLiteral("code")).toLatin1();
  Answer(socket, Page(200, tr("Sign-in"), tr("You can close this window.")));
  delete FServer; // one return only
  FServer = nullptr;
  // An error parameter takes precedence over a code; its text is cut to 60 characters.
  if (!error.isEmpty() || code.isEmpty()) {
    TSignInResult result;
    result.Error = tr("The provider did not grant the sign-in (%1).")
                       .arg(error.isEmpty() ? tr("no code") : error.left(60));
    Finish(result);
    return;
  }
  Redeem(code);
}

void TBrowserSignIn::Redeem(const QByteArray &code) {
  TFormFields fields{{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                     {QStringLiteral("code"), QString::fromLatin1(code)},
                     {QStringLiteral("redirect_uri"), FRedirectUri},
                     {QStringLiteral("code_verifier"), QString::fromLatin1(FVerifier)}};
  AddClient(fields, FProfile);
  // The manager is made on first use and reused afterwards.
  if (!FNetwork)
    FNetwork = new QNetworkAccessManager(this);
  FReply = PostSignInForm(*FNetwork, FProfile.TokenEndpoint, fields);
  // The captured pointer lets OnTokenReply tell a stale reply from the current one.
  connect(FReply, &QNetworkReply::finished, this, [this, reply = FReply] { OnTokenReply(reply); });
}

void TBrowserSignIn::OnTokenReply(QNetworkReply *reply) {
  // Every reply is deleted later, aborted ones included; one that is no longer current is dropped
  // without a result.
  reply->deleteLater();
  if (reply != FReply)
    return;
  FReply = nullptr;
  const int status = ReplyStatus(*reply);
  Finish(status == 0 ? UnreachedResult(*reply) : TokenResult(status, reply->readAll()));
}

void TBrowserSignIn::Finish(TSignInResult result) {
  if (FDone)
    return;
  FDone = true;
  FRunning = false;
  FTimeLimit.stop();
  delete FServer;
  FServer = nullptr;
  // FReply is cleared before abort(), so the finished signal this raises reaches OnTokenReply with
  // a reply that no longer matches, and it is ignored.
  if (QNetworkReply *reply = std::exchange(FReply, nullptr))
    reply->abort();
  // Emitted last, so slots already see Running() false and the listener gone.
  emit Finished(result);
}
