#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct TConnectionEnv;

// What a token endpoint gave (RFC 6749 section 5.1). ExpiresIn is in
// seconds, 0 when it did not say; RefreshToken is empty unless the
// provider issued a new one.
struct TTokenReply {
  QString AccessToken;
  qint64 ExpiresIn = 0;
  QString RefreshToken;
  QString IdToken;
};

using TFormFields = QList<QPair<QString, QString>>;

// The form body of a token request, percent-encoded.
QByteArray EncodeForm(const TFormFields &fields);

// Reads a token endpoint's answer. status is the HTTP status, body its
// JSON. Raises TMailError: mkSignInExpired when the provider refuses the
// grant (invalid_grant), mkTemporary for what may pass (a server error,
// an answer that is not JSON), mkOther for the rest. Never puts a token in
// a message.
TTokenReply ParseTokenReply(int status, const QByteArray &body);

// POSTs fields to a token endpoint over our own stream, within the
// context's time limits and cancel token, and reads the answer. https
// only, save a loopback address (a provider on this machine). Raises as
// ParseTokenReply does; a network failure is mkTemporary.
TTokenReply PostTokenRequest(TConnectionEnv &context, const QString &endpoint,
                             const TFormFields &fields);
