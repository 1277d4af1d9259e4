#pragma once

#include "mail/auth/OAuthProfile.h"
#include "mail/auth/TokenEndpoint.h"

#include <QMetaType>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// How a sign-in ended. On success RefreshToken holds the secret to store
// (never shown), Address the signed-in address where the provider named
// it; otherwise Error says why in words for the user.
struct TSignInResult {
  bool Ok = false;
  bool Cancelled = false;
  QString RefreshToken;
  QString AccessToken;
  qint64 ExpiresIn = 0;
  QString Address;
  QString Error;
};

Q_DECLARE_METATYPE(TSignInResult)

// What the browser and the device sign-in share: the rule for the
// provider's addresses, the form they POST and how a token endpoint's
// answer becomes a result. Called on the sign-in's own thread.

// Only an https address, or one on this machine, may carry a code or a token.
bool SafeSignInEndpoint(const QString &url);

// Why profile cannot start a sign-in at endpoints (no client id, an
// address that is neither https nor on this machine); empty when it can.
QString ProfileFault(const TOAuthProfile &profile, const QStringList &endpoints);

// The profile's client in a form: client_id, and client_secret where the
// provider issued one.
void AddClient(TFormFields &fields, const TOAuthProfile &profile);

// POSTs fields to endpoint as a form, asking for JSON and following no
// redirect (a code or a token goes only where the profile says). The reply
// is network's child.
QNetworkReply *PostSignInForm(QNetworkAccessManager &network, const QString &endpoint,
                              const TFormFields &fields);

// The HTTP status of a finished reply, 0 when the server was not reached.
int ReplyStatus(QNetworkReply &reply);

// The result of a token endpoint's answer: the tokens (a refresh token is
// required), or why not in words for the user, never with a token in them.
TSignInResult TokenResult(int status, const QByteArray &body);

// The signed-in address an ID token names ("email", else
// "preferred_username"), read for display only; empty when none.
QString AddressFromIdToken(const QString &idToken);

// The results of a server that could not be reached, of a cancel, of the
// time limit, and of another failure.
TSignInResult UnreachedResult(const QNetworkReply &reply);
TSignInResult CancelledResult();
TSignInResult TimedOutResult();
TSignInResult FailedResult(const QString &error);
