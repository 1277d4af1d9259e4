/*
 * Builds a listed record from a parsed message: sender and subject become its texts, and the
 * message object is kept only when asked.
 */
#include "mail/scan/ScanQueue.h"

#include "mail/message/MailMessage.h"
#include "mail/message/MessageIdentity.h"
#include "mail/transport/MailStats.h"

void FillRecord(TConnectionEnv &context, TMessageHeader &header,
                std::unique_ptr<TMailMessage> message, const QString &uid,
                TMessageIdentity identity, bool keep) {
  // The timer covers the whole fill, including deriving a content identity.
  const TStatsTimer timer(context.Stats.ParseNs);
  QString senderName, senderAddress;
  message->From(&senderName, &senderAddress);
  header = TMessageHeader();
  header.Texts = TRecordTexts(uid, senderName, senderAddress, message->Subject());
  header.AlreadyDetected = false;
  header.Identity = identity != 0 ? identity : ContentIdentity(*message);
  if (keep)
    header.IdMessage = std::move(message);
  else
    header.IdMessage.reset();
}
