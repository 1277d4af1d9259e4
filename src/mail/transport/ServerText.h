#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <exception>

// Raises TMailError when a value meant for a command line holds CR, LF or NUL
// (it could end the command and start another). what names the value.
void CheckCommandValue(const QString &value, const QString &what);

// Every form in which a login name or password can come back in a server's
// text: as typed, escaped as inside an IMAP quoted string, percent-encoded
// with upper- and lower-case digits, Base64 with and without its "=" fill,
// and inside the Base64 blob of a PLAIN login. Longest first.
QStringList SecretForms(const QString &login, const QString &password);

// A server reply as text for an error message: at most 300 characters, with
// any of the secrets that the server may have echoed replaced by "***"
// (over the whole line, before it is shortened).
QString ReplyText(const QByteArray &line, const QStringList &secrets = {});

// What went wrong, in words a user understands ("Server not found",
// "Login refused by the server: ...").
QString UserErrorText(const std::exception &error);
