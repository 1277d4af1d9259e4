/*
 * Keeps a run-wide, insertion-ordered list of message identifiers (UID, else subject) with a set
 * beside it for exact lookups; Remember skips anything already known.
 */
#include "mail/KnownMessageList.h"

TKnownMessageList::TKnownMessageList() {
  FItems.reserve(4096);
  FIndex.reserve(4096);
}

bool TKnownMessageList::IsKnown(const QString &uid, const QString &subject) const {
  // No entry is ever empty, so an empty text can never match.
  return (!uid.isEmpty() && FIndex.contains(uid)) ||
         (!subject.isEmpty() && FIndex.contains(subject));
}

void TKnownMessageList::Remember(const QString &uid, const QString &subject) {
  if (IsKnown(uid, subject))
    return;
  // The UID takes precedence; when both texts are empty, nothing is stored.
  const QString &id = uid.isEmpty() ? subject : uid;
  if (id.isEmpty())
    return;
  FItems.append(id);
  FIndex.insert(id);
}

void TKnownMessageList::Clear() {
  FItems.clear();
  FIndex.clear();
}

TKnownMessageList &KnownMessageList() {
  static TKnownMessageList list;
  return list;
}
