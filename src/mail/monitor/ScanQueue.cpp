/*
 * Fills a listed message's fields from its parsed message, and tells whether the known-message
 * list already holds it by UID, subject and fallback.
 */
#include "mail/monitor/ScanQueue.h"

#include "mail/monitor/KnownMessageList.h"
#include "mail/transport/MailStats.h"

void FillRecord(TCheckContext &context, TMessageHeader &header,
                std::unique_ptr<TMailMessage> message, const QString &uid, bool keep) {
  const TStatsTimer timer(context.Stats.ParseNs);
  header.UID = uid;
  message->From(&header.SenderName, &header.SenderAddress);
  header.Subject = message->Subject();
  header.AlreadyDetected = false;
  header.Fallback = TKnownMessageList::FallbackFor(header.UID, header.Subject, message.get());
  // The message object stays on the header only when keep is set; otherwise it is released here.
  if (keep)
    header.IdMessage = std::move(message);
  else
    header.IdMessage.reset();
}

bool IsKnownRecord(const TCheckContext &context, const TMessageHeader &header) {
  return context.KnownMessages.IsKnown(header.UID, header.Subject, header.Fallback);
}
