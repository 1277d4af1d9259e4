#pragma once

#include "mail/auth/OAuthProfile.h"
#include "mail/signin/SignInRequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpServer;
class QTcpSocket;
class TShellOpener;

// A fresh PKCE verifier (RFC 7636: 43 characters of the unreserved set)
// and its S256 challenge; a fresh random state.
QByteArray NewPkceVerifier();
QByteArray PkceChallenge(const QByteArray &verifier);
QByteArray NewSignInState();

// The browser sign-in of one account: the authorization code flow with
// PKCE (S256) and a loopback redirect (RFC 8252). Start() listens on
// 127.0.0.1 at a port chosen by the system, opens the authorization page
// through the shell opener, answers the browser's return with a small page,
// checks the state, trades the code for tokens and emits Finished once.
// Cancel() and the time limit end it at once. Lives on the thread that
// made it, which must run an event loop; it never blocks.
class TBrowserSignIn : public QObject {
  Q_OBJECT

public:
  static constexpr int DefaultTimeLimitMs = 5 * 60 * 1000;

  TBrowserSignIn(TOAuthProfile profile, QString loginHint, TShellOpener &opener,
                 QObject *parent = nullptr);
  ~TBrowserSignIn() override;

  // False (and Finished with the reason) when it cannot start.
  bool Start(int timeLimitMs = DefaultTimeLimitMs);
  void Cancel();
  bool Running() const { return FRunning; }
  // The page the browser is sent to (no secret in it: the verifier stays here).
  QUrl AuthorizationUrl() const { return FAuthorizationUrl; }

signals:
  void Finished(const TSignInResult &result);

private:
  void OnConnection();
  void OnRequest(QTcpSocket *socket);
  void Redeem(const QByteArray &code);
  void OnTokenReply(QNetworkReply *reply);
  void Finish(TSignInResult result);

  TOAuthProfile FProfile;
  QString FLoginHint;
  TShellOpener &FOpener;
  QByteArray FVerifier;
  QByteArray FState;
  QString FRedirectUri;
  QUrl FAuthorizationUrl;
  bool FRunning = false;
  bool FDone = false; // Finished was emitted
  QTcpServer *FServer = nullptr;
  QNetworkAccessManager *FNetwork = nullptr;
  QNetworkReply *FReply = nullptr;
  QTimer FTimeLimit;
};
