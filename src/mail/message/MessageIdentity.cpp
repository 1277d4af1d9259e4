/*
 * Derives a 64-bit identity by hashing a kind tag, a NUL byte and a kind-specific text with
 * SHA-256, keeping the first eight bytes in host byte order.
 */
#include "mail/message/MessageIdentity.h"

#include "mail/message/MailMessage.h"

#include <QCryptographicHash>
#include <cstring>

namespace {

// The first 64 bits of a SHA-256: among the 10 000 identities an account
// keeps, a collision is about one in 10^11.
TMessageIdentity Digest(QByteArrayView kind, QByteArrayView text) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(kind);
  // The NUL keeps tag and text apart, so no tag-and-text split can give another kind's input.
  hash.addData(QByteArrayView("\0", 1));
  hash.addData(text);
  const QByteArray result = hash.result();
  TMessageIdentity id = 0;
  std::memcpy(&id, result.constData(), sizeof id);
  return id == 0 ? 1 : id; // 0 means none
}

} // namespace

TMessageIdentity ImapIdentity(qint64 uidValidity, qint64 uid) {
  // For example, UIDVALIDITY 7 and UID 42 give the text "7.42".
  QByteArray text = QByteArray::number(uidValidity);
  text += '.';
  text += QByteArray::number(uid);
  return Digest("imap", text);
}

TMessageIdentity Pop3Identity(QByteArrayView uidl) {
  return Digest("uidl", uidl);
}

TMessageIdentity ContentIdentity(const TMailMessage &message) {
  const QByteArray messageId = message.RawField("Message-ID");
  if (!messageId.isEmpty())
    return Digest("message-id", messageId);
  QByteArray text = message.RawField("From");
  // NUL separators keep the fields apart, so From "ab" with Subject "c" differs from "a" with
  // "bc".
  text += '\0';
  text += message.RawField("Subject");
  text += '\0';
  text += message.RawField("Date");
  return Digest("content", text);
}
