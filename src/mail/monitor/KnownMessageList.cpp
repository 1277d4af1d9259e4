#include "mail/monitor/KnownMessageList.h"

#include "mail/message/MailMessage.h"

TKnownMessageList::TKnownMessageList() {
  FItems.reserve(4096);
  FIndex.reserve(4096);
}

bool TKnownMessageList::IsKnown(const QString &uid, const QString &subject,
                                const QString &fallback) const {
  std::lock_guard lock(FMutex);
  return IsKnownLocked(uid, subject, fallback);
}

bool TKnownMessageList::IsKnownLocked(const QString &uid, const QString &subject,
                                      const QString &fallback) const {
  // No entry is ever empty, so an empty text can never match.
  if (uid.isEmpty() && subject.isEmpty())
    return !fallback.isEmpty() && FIndex.contains(fallback);
  return (!uid.isEmpty() && FIndex.contains(uid)) ||
         (!subject.isEmpty() && FIndex.contains(subject));
}

void TKnownMessageList::Remember(const QString &uid, const QString &subject,
                                 const QString &fallback) {
  std::lock_guard lock(FMutex);
  if (IsKnownLocked(uid, subject, fallback))
    return;
  const QString &id = !uid.isEmpty() ? uid : !subject.isEmpty() ? subject : fallback;
  if (id.isEmpty())
    return;
  FItems.append(id);
  FIndex.insert(id);
}

namespace {

// A digest of the header, marked so that it cannot be taken for a UID or a
// subject; empty without a message.
QString FallbackIdentifier(const TMailMessage *message) {
  const QString digest = message ? message->HeaderDigest() : QString();
  // The control character keeps it apart from any UID or decoded subject.
  return digest.isEmpty() ? QString() : QStringLiteral("\x01header:") + digest;
}

} // namespace

QString TKnownMessageList::FallbackFor(const QString &uid, const QString &subject,
                                       const TMailMessage *message) {
  return uid.isEmpty() && subject.isEmpty() ? FallbackIdentifier(message) : QString();
}

bool TKnownMessageList::IsKnown(const QString &uid, const QString &subject,
                                const TMailMessage *message) const {
  return IsKnown(uid, subject, FallbackFor(uid, subject, message));
}

void TKnownMessageList::Remember(const QString &uid, const QString &subject,
                                 const TMailMessage *message) {
  Remember(uid, subject, FallbackFor(uid, subject, message));
}

int TKnownMessageList::Count() const {
  std::lock_guard lock(FMutex);
  return int(FItems.size());
}

QStringList TKnownMessageList::Items() const {
  std::lock_guard lock(FMutex);
  return FItems;
}

void TKnownMessageList::Clear() {
  std::lock_guard lock(FMutex);
  FItems.clear();
  FIndex.clear();
}
