// The message object on arbitrary retrieved text: field reading and header
// decoding must not fail, and the wire form must carry the same fields as
// what was read (parsing it again gives the same addresses and subject).

#include "mail/message/MailMessage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, const char *what) {
  if (!condition) {
    fprintf(stderr, "message property broken: %s\n", what);
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
  const auto message = TMailMessage::ParseRetrieved(raw);
  const QString subject = message->Subject();
  (void)message->FromName();
  const QString from = message->FromAddress();
  const QString sender = message->SenderAddress();
  const QStringList to = message->ToAddresses();
  const QString digest = message->HeaderDigest();

  const QByteArray wire = message->ToWire();
  const auto reread = TMailMessage::ParseRetrieved(wire);
  Check(reread->Subject() == subject, "subject changed on the wire");
  Check(reread->FromAddress() == from, "From changed on the wire");
  Check(reread->SenderAddress() == sender, "Sender changed on the wire");
  Check(reread->ToAddresses() == to, "To changed on the wire");
  Check(reread->ToWire() == wire, "wire form not stable");

  const QByteArray stuffed = DotStuff(wire);
  Check(stuffed.endsWith(wire.isEmpty() ? ".\r\n" : "\r\n.\r\n"), "DATA payload not closed");

  // What a forward does to the copy.
  message->SetSubject(QStringLiteral("Vandrel - ") + subject);
  message->SetToList(QStringLiteral("a@example.org, b@example.org"));
  message->SetFromAddress(QStringLiteral("me@example.org"));
  Check(message->HeaderDigest() == digest, "digest changed by the setters");
  const auto forwarded = TMailMessage::ParseRetrieved(message->ToWire());
  Check(forwarded->ToAddresses() ==
            QStringList({QStringLiteral("a@example.org"), QStringLiteral("b@example.org")}),
        "forward recipients lost");
  Check(forwarded->FromAddress() == QStringLiteral("me@example.org"), "forward sender lost");
  return 0;
}
