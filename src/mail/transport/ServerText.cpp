#include "mail/transport/ServerText.h"

#include "core/Error.h"

#include <algorithm>

void CheckCommandValue(const QString &value, const QString &what) {
  if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) ||
      value.contains(QChar(0)))
    throw TMailError(
        QStringLiteral("The %1 contains a line break or NUL character and cannot be sent")
            .arg(what));
}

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
    add(bytes.toPercentEncoding());
    addEncoded(bytes);
  }
  if (!password.isEmpty()) {
    const QByteArray plain = '\0' + login.toUtf8() + '\0' + password.toUtf8();
    addEncoded(plain);
    addEncoded(plain.mid(login.toUtf8().size() + 1)); // without the authorization part
  }
  std::stable_sort(forms.begin(), forms.end(),
                   [](const QString &a, const QString &b) { return a.size() > b.size(); });
  return forms;
}

QString ReplyText(const QByteArray &line, const QStringList &secrets) {
  // Masked before shortening, so that a secret cut at the end cannot show.
  QString text = QString::fromUtf8(line.left(4096)).trimmed();
  for (const QString &secret : secrets)
    if (secret.size() >= 3)
      text.replace(secret, QStringLiteral("***"));
  if (text.size() > 300)
    text = text.left(300) + QStringLiteral("...");
  return text;
}
