/*
 * Builds and runs a mail client's token login. OAuthLoginFor takes the mechanism, login name, host
 * and port from the account and a token from the context's token source. InitialResponse encodes
 * them, and SignInWithToken retries once after a kept token is refused. FailOAuthLogin and the
 * text helpers turn a refusal and its decoded challenge into the error the user sees.
 */
#include "mail/auth/SaslOAuth.h"

#include "core/Error.h"
#include "mail/auth/OAuthProfile.h"
#include "mail/transport/ConnectionEnv.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray TSaslOAuth::InitialResponse() const {
  const QByteArray auth = "auth=Bearer " + Token.toUtf8();
  if (!Bearer)
    return "user=" + User.toUtf8() + '\x01' + auth + "\x01\x01";
  // The GS2 header's authzid escapes "," and "=" (RFC 5801).
  QByteArray name = User.toUtf8();
  // Escaping "=" first keeps the "=" of each added "=2C" from being escaped again: "a=b,c" becomes
  // "a=3Db=2Cc".
  name.replace("=", "=3D").replace(",", "=2C");
  return "n,a=" + name + ",\x01host=" + Host.toUtf8() + "\x01port=" + QByteArray::number(Port) +
         '\x01' + auth + "\x01\x01";
}

QString OAuthChallengeText(const QByteArray &base64) {
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromBase64(base64.trimmed()));
  if (!document.isObject())
    return QString();
  // Through QVariant, a numeric status such as 401 and the string "401" both give "401".
  const QString status = document.object().value(QStringLiteral("status")).toVariant().toString();
  if (status == QLatin1String("invalid_token") || status == QLatin1String("401"))
    return QStringLiteral("the sign-in was not accepted (the token is invalid or has expired)");
  if (status == QLatin1String("insufficient_scope") || status == QLatin1String("403"))
    return QStringLiteral("the sign-in does not allow access to mail");
  if (status == QLatin1String("invalid_request") || status == QLatin1String("400"))
    return QStringLiteral("the server did not understand the sign-in");
  // An unknown status is cut to 60 characters.
  return status.isEmpty() ? QString() : QStringLiteral("the server said %1").arg(status.left(60));
}

QString OAuthRefusalText(const QString &challenge, const QString &serverText) {
  if (challenge.isEmpty())
    return serverText;
  return serverText.isEmpty() ? challenge : challenge + QStringLiteral(" (") + serverText + ')';
}

QStringList TSaslOAuth::SecretForms() const {
  // The Base64 form holds the token and more, so it is longer and is listed first.
  const QByteArray response = InitialResponse().toBase64();
  return {QString::fromLatin1(response), Token};
}

TSaslOAuth OAuthLoginFor(TConnectionEnv &context, const TAccountItemData &account, int port) {
  TSaslOAuth sasl;
  sasl.Bearer = OAuthProfileFor(account.OAuth).UsesOAuthBearer();
  sasl.User = account.LoginName;
  sasl.Host = account.HostName;
  sasl.Port = port;
  if (!context.Tokens)
    throw TMailError(QStringLiteral("No access tokens for a token sign-in"), mkOther);
  sasl.Token = context.Tokens->For(context, account, &sasl.Kept);
  return sasl;
}

void SignInWithToken(TConnectionEnv &context, const TAccountItemData &account, int port,
                     const std::function<void(const TSaslOAuth &)> &attempt) {
  const TSaslOAuth sasl = OAuthLoginFor(context, account, port);
  try {
    attempt(sasl);
  } catch (const TMailError &error) {
    // Only a login refusal of a token the run kept is retried; a fresh token refused, or any other
    // error, goes up unchanged.
    if (error.Kind() != mkLogin || !sasl.Kept)
      throw;
    // The refusal forgot the kept token, so this asks the provider.
    attempt(OAuthLoginFor(context, account, port));
  }
}

void FailOAuthLogin(TConnectionEnv &context, const TAccountItemData &account, bool temporary,
                    const QString &challenge, const QString &serverText) {
  // A temporary answer keeps the token, because the server did not reject it.
  if (temporary)
    throw TMailError(serverText, mkTemporary, serverText);
  if (context.Tokens)
    context.Tokens->Forget(account.GUID);
  const QString text = OAuthRefusalText(challenge, serverText);
  throw TMailError(text, mkLogin, text);
}
