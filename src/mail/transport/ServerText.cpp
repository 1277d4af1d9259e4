/*
 * Keeps secrets and line breaks out of what crosses to and from a mail server. CheckCommandValue
 * rejects a value before it is put into a command; SecretForms builds every encoding of a login
 * and password, and ReplyText masks those in a server reply before shortening it for an error
 * message. UserErrorText turns a TMailError's kind into a translated sentence and leaves other
 * exceptions to ErrorText.
 */
#include "mail/transport/ServerText.h"

#include "core/Error.h"

#include <QCoreApplication>
#include <algorithm>

void CheckCommandValue(const QString &value, const QString &what) {
  if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) ||
      value.contains(QChar(0)))
    throw TMailError(
        QStringLiteral("The %1 contains a line break or NUL character and cannot be sent")
            .arg(what));
}

namespace {

// A value as it stands between the quotes of an IMAP quoted string.
QByteArray ImapEscaped(const QByteArray &bytes) {
  QByteArray escaped;
  escaped.reserve(bytes.size() + 4);
  for (const char c : bytes) {
    // Only a quote and a backslash get a backslash before them: a"b becomes a\"b, and every other
    // byte passes unchanged.
    if (c == '"' || c == '\\')
      escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Percent-encoding with lower-case hex digits (toPercentEncoding writes upper).
QByteArray LowerPercentEncoded(const QByteArray &bytes) {
  QByteArray encoded = bytes.toPercentEncoding();
  // The bound keeps both digits after a '%' inside the array, and i += 2 skips them, so a '%' is
  // only read as the start of an escape (the input's own '%' is already encoded as %25). For
  // example the UTF-8 bytes of é, %C3%A9, become %c3%a9.
  for (qsizetype i = 0; i + 2 < encoded.size(); ++i)
    if (encoded[i] == '%') {
      encoded[i + 1] = static_cast<char>(QChar::toLower(ushort(encoded[i + 1])));
      encoded[i + 2] = static_cast<char>(QChar::toLower(ushort(encoded[i + 2])));
      i += 2;
    }
  return encoded;
}

} // namespace

QStringList SecretForms(const QString &login, const QString &password) {
  QStringList forms;
  const auto add = [&forms](const QByteArray &bytes) {
    // Shorter texts would mask ordinary words of the reply.
    if (bytes.size() < 3)
      return;
    const QString text = QString::fromUtf8(bytes);
    if (!forms.contains(text))
      forms.append(text);
  };
  const auto addEncoded = [&add](const QByteArray &bytes) {
    add(bytes.toBase64());
    add(bytes.toBase64(QByteArray::OmitTrailingEquals));
  };
  for (const QString &secret : {login, password}) {
    if (secret.isEmpty())
      continue;
    const QByteArray bytes = secret.toUtf8();
    add(bytes);
    add(ImapEscaped(bytes));
    add(bytes.toPercentEncoding());
    add(LowerPercentEncoded(bytes));
    addEncoded(bytes);
  }
  if (!password.isEmpty()) {
    // With login ab and password xyz, plain is the seven bytes \0ab\0xyz, and the mid from 3
    // leaves the four bytes \0xyz.
    const QByteArray plain = '\0' + login.toUtf8() + '\0' + password.toUtf8();
    addEncoded(plain);
    addEncoded(plain.mid(login.toUtf8().size() + 1)); // without the authorization part
  }
  // Longest first, so that a form containing another is masked whole.
  std::stable_sort(forms.begin(), forms.end(),
                   [](const QString &a, const QString &b) { return a.size() > b.size(); });
  return forms;
}

QString ReplyText(const QByteArray &line, const QStringList &secrets) {
  // The whole line is masked before any cut: a cut inside a secret would
  // leave its first part beyond the reach of the replacement.
  QString text = QString::fromUtf8(line);
  for (const QString &secret : secrets)
    if (secret.size() >= 3)
      text.replace(secret, QStringLiteral("***"));
  // Trimming drops the line's CR LF before the count, so a 400-character reply becomes its first
  // 300 characters followed by "...".
  text = text.trimmed();
  if (text.size() > 300)
    text = text.left(300) + QStringLiteral("...");
  return text;
}

QString UserErrorText(const std::exception &error) {
  const auto *mail = dynamic_cast<const TMailError *>(&error);
  if (!mail)
    return ErrorText(error);
  switch (mail->Kind()) {
  case mkNotFound:
    return QCoreApplication::translate("TMailError", "Server not found");
  case mkRefused:
    return QCoreApplication::translate("TMailError", "Connection refused");
  case mkTimeout:
    return QCoreApplication::translate("TMailError", "No answer from the server within %1 s")
        .arg(mail->Detail());
  case mkCertificate:
    return QCoreApplication::translate("TMailError", "Certificate not trusted: ") + mail->Detail();
  case mkLogin:
    return QCoreApplication::translate("TMailError", "Login refused by the server: ") +
           mail->Detail();
  case mkTooLong:
    return QCoreApplication::translate("TMailError", "The server took longer than %1 s in all")
        .arg(mail->Detail());
  case mkCancelled:
    return QCoreApplication::translate("TMailError", "The check was ended");
  case mkTemporary:
    return QCoreApplication::translate("TMailError",
                                       "The server could not check the sign-in just now, so it "
                                       "is tried again at the next check: ") +
           mail->Detail();
  case mkSignInExpired:
    return QCoreApplication::translate("TMailError", "Sign-in expired: sign in again");
  case mkOther:
    break;
  }
  return mail->Message();
}
