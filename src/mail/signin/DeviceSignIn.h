#pragma once

#include "mail/auth/OAuthProfile.h"
#include "mail/signin/SignInRequest.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// The sign-in of one account on another device (RFC 8628), for machines
// without a browser: Start() asks the provider's device endpoint for a code,
// CodeReady tells the caller the code and the address where the user enters
// it, and the token endpoint is asked at the provider's interval until the
// user has agreed, refused, or the code has expired. Finished is emitted
// once. Cancel() and the time limit end it at once. Lives on the thread that
// made it, which must run an event loop; it never blocks. The device code
// is a secret like a token and never leaves this object except to the
// provider.
class TDeviceSignIn : public QObject {
  Q_OBJECT

public:
  static constexpr int DefaultTimeLimitMs = 15 * 60 * 1000;
  // The interval when the provider names none, and what each slow_down
  // adds to it (RFC 8628 section 3.5).
  static constexpr int DefaultIntervalSeconds = 5;
  static constexpr int SlowDownSeconds = 5;

  explicit TDeviceSignIn(TOAuthProfile profile, QObject *parent = nullptr);
  ~TDeviceSignIn() override;

  // False (and Finished with the reason) when it cannot start.
  bool Start(int timeLimitMs = DefaultTimeLimitMs);
  void Cancel();
  bool Running() const { return FRunning; }
  // The seconds between two questions to the token endpoint as they now are.
  int IntervalSeconds() const { return FIntervalSeconds; }

signals:
  // The user enters userCode at address on any device; completeAddress,
  // where the provider gave one, carries the code already.
  void CodeReady(const QString &userCode, const QString &address, const QString &completeAddress);
  void Finished(const TSignInResult &result);

private:
  // The HTTP status of the answer to the request in flight, taking it; 0
  // when reply is an older one or the server was not reached (then the
  // sign-in has ended).
  int TakeReply(QNetworkReply *reply);
  void OnCodeReply(QNetworkReply *reply);
  void Poll();
  void OnPollReply(QNetworkReply *reply);
  void Finish(TSignInResult result);

  TOAuthProfile FProfile;
  QString FDeviceCode;
  int FIntervalSeconds = DefaultIntervalSeconds;
  bool FRunning = false;
  bool FDone = false; // Finished was emitted
  QNetworkAccessManager *FNetwork = nullptr;
  QNetworkReply *FReply = nullptr;
  QTimer FTimeLimit;
  QTimer FCodeLifetime;
  QTimer FPollTimer;
};
