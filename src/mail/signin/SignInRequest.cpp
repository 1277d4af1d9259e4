/*
 * Holds the steps that the browser and the device sign-in share. ProfileFault and
 * SafeSignInEndpoint check a profile before anything is sent. AddClient and PostSignInForm build
 * and send each form, and ReplyStatus reads the answer. TokenResult, with AddressFromIdToken,
 * turns a token endpoint's answer into a TSignInResult. The remaining functions build failure
 * results, and each of them leaves Ok false.
 */
#include "mail/signin/SignInRequest.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// The context of the texts both sign-ins show.
class TSignIn {
  // The class exists only to provide tr(), so every text here shares the translation context
  // TSignIn.
  Q_DECLARE_TR_FUNCTIONS(TSignIn)
};

constexpr int TransferTimeoutMs = 60 * 1000;

} // namespace

bool SafeSignInEndpoint(const QString &endpoint) {
  const QUrl url(endpoint);
  if (!url.isValid() || url.host().isEmpty())
    return false;
  if (url.scheme() == QLatin1String("https"))
    return true;
  const QHostAddress address(url.host());
  return url.scheme() == QLatin1String("http") &&
         (url.host() == QLatin1String("localhost") || (!address.isNull() && address.isLoopback()));
}

QString ProfileFault(const TOAuthProfile &profile, const QStringList &endpoints) {
  if (!profile.HasClientId())
    return TSignIn::tr("This program has no client id for this provider.");
  // The first unsafe endpoint ends the check; an empty list passes once a client id exists.
  for (const QString &endpoint : endpoints)
    if (!SafeSignInEndpoint(endpoint))
      return TSignIn::tr("The provider's sign-in addresses must be https addresses.");
  return QString();
}

void AddClient(TFormFields &fields, const TOAuthProfile &profile) {
  fields.append({QStringLiteral("client_id"), profile.ClientId});
  // A client without a secret sends only client_id.
  if (!profile.ClientSecret.isEmpty())
    fields.append({QStringLiteral("client_secret"), profile.ClientSecret});
}

QNetworkReply *PostSignInForm(QNetworkAccessManager &network, const QString &endpoint,
                              const TFormFields &fields) {
  QNetworkRequest request{QUrl(endpoint)};
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
  request.setRawHeader("Accept", "application/json");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // A provider that stops answering ends the sign-in, not the user's wait.
  request.setTransferTimeout(TransferTimeoutMs);
  return network.post(request, EncodeForm(fields));
}

int ReplyStatus(QNetworkReply &reply) {
  // Without an HTTP response the attribute is invalid, and toInt turns that into 0.
  return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TSignInResult TokenResult(int status, const QByteArray &body) {
  TSignInResult result;
  try {
    // ParseTokenReply reports a refusal by throwing TMailError; an expired or refused grant is
    // given a fixed text below.
    const TTokenReply tokens = ParseTokenReply(status, body);
    if (tokens.RefreshToken.isEmpty()) {
      result.Error = TSignIn::tr("The provider gave no lasting sign-in (no refresh token).");
    } else {
      result.Ok = true;
      result.RefreshToken = tokens.RefreshToken;
      result.AccessToken = tokens.AccessToken;
      result.ExpiresIn = tokens.ExpiresIn;
      result.Address = AddressFromIdToken(tokens.IdToken);
    }
  } catch (const TMailError &error) {
    result.Error = error.Kind() == mkSignInExpired
                       ? TSignIn::tr("The provider refused the sign-in code (invalid_grant).")
                       : error.Message();
  }
  return result;
}

QString AddressFromIdToken(const QString &idToken) {
  // Only the middle of exactly three dot-separated parts is decoded, as base64url JSON. Bad base64
  // or bad JSON gives an empty object and therefore an empty address.
  const QStringList parts = idToken.split(QLatin1Char('.'));
  if (parts.size() != 3)
    return QString();
  const QJsonObject claims =
      QJsonDocument::fromJson(
          QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding))
          .object();
  const QString email = claims.value(QStringLiteral("email")).toString();
  return email.isEmpty() ? claims.value(QStringLiteral("preferred_username")).toString() : email;
}

TSignInResult UnreachedResult(const QNetworkReply &reply) {
  return FailedResult(
      TSignIn::tr("The sign-in server could not be reached: %1").arg(reply.errorString()));
}

TSignInResult CancelledResult() {
  TSignInResult result = FailedResult(TSignIn::tr("The sign-in was cancelled."));
  // Cancelled lets the caller tell a user's cancel apart from a failure, since both carry an Error
  // text.
  result.Cancelled = true;
  return result;
}

TSignInResult TimedOutResult() {
  return FailedResult(TSignIn::tr("The sign-in took too long and was ended."));
}

TSignInResult FailedResult(const QString &error) {
  TSignInResult result;
  result.Error = error;
  return result;
}
