/*
 * Fills a scan record from a fetched message, timing the work in the parse statistics and either
 * keeping the message in the record or freeing it, and asks the known-message list whether a
 * record's UID, subject and Fallback were already seen.
 */
#include "mail/ScanQueue.h"

#include "mail/KnownMessageList.h"
#include "mail/MailStats.h"

void FillRecord(TMessageHeader &header, std::unique_ptr<TMailMessage> message, const QString &uid,
                bool keep) {
  const TStatsTimer timer(MailStats().ParseNs);
  header.UID = uid;
  message->From(&header.SenderName, &header.SenderAddress);
  header.Subject = message->Subject();
  header.AlreadyDetected = false;
  header.Fallback = TKnownMessageList::FallbackFor(header.UID, header.Subject, message.get());
  if (keep)
    header.IdMessage = std::move(message);
  else
    header.IdMessage.reset();
}

bool IsKnownRecord(const TMessageHeader &header) {
  return KnownMessageList().IsKnown(header.UID, header.Subject, header.Fallback);
}
