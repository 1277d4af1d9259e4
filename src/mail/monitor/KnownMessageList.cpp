/*
 * Keeps each identity with the FSeq step at which a listing last saw it. Touch() gives a new step
 * only to identities not yet seen in the current listing (step <= FListingStart) and counts them
 * in FListed, so FListed is the number of distinct identities the current check listed.
 * EndListing() drops the oldest steps beyond max(Bound, FListed) and opens the next listing.
 */
#include "mail/monitor/KnownMessageList.h"

#include "storage/MessageRecords.h"

#include <algorithm>

void TKnownMessageList::Add(TMessageIdentity id) {
  // Identity 0 is never stored.
  if (id == 0)
    return;
  const bool known = FOrder.contains(id);
  Touch(id);
  // The file is appended to only for an identity new to the set, so the file holds each one once
  // until Save() rewrites it.
  if (!known && !FFile.isEmpty())
    AppendMessageRecord(FFile, id);
}

void TKnownMessageList::Touch(TMessageIdentity id) {
  if (id == 0)
    return;
  auto it = FOrder.find(id);
  if (it == FOrder.end()) {
    FOrder.insert(id, ++FSeq);
    // Only insertions and trimming set FChanged; re-touching an identity reorders it without a
    // save.
    FChanged = true;
    ++FListed;
  } else if (*it <= FListingStart) {
    *it = ++FSeq;
    ++FListed;
  }
}

std::vector<TMessageIdentity> TKnownMessageList::Items() const {
  std::vector<std::pair<quint64, TMessageIdentity>> order;
  order.reserve(FOrder.size());
  for (auto it = FOrder.cbegin(); it != FOrder.cend(); ++it)
    order.emplace_back(it.value(), it.key());
  std::sort(order.begin(), order.end());
  std::vector<TMessageIdentity> items;
  items.reserve(order.size());
  for (const auto &[listing, id] : order)
    items.push_back(id);
  return items;
}

void TKnownMessageList::EndListing() {
  // What the mailbox still lists is never dropped, however many.
  const qsizetype keep = std::max(Bound, FListed);
  if (FOrder.size() > keep) {
    const std::vector<TMessageIdentity> items = Items();
    // Example: 10 005 entries with 3 listed gives keep 10 000, so the five lowest steps go. Listed
    // identities carry steps above FListingStart and keep is at least FListed, so none of them is
    // removed.
    for (qsizetype i = 0; i < qsizetype(items.size()) - keep; ++i)
      FOrder.remove(items[size_t(i)]);
    FChanged = true;
  }
  FListingStart = FSeq;
  FListed = 0;
  if (FChanged)
    Save();
}

void TKnownMessageList::SetFile(const QString &fileName) {
  FFile = fileName;
}

void TKnownMessageList::Load() {
  Clear();
  if (FFile.isEmpty())
    return;
  const std::vector<quint64> ids = ReadMessageRecords(FFile);
  FOrder.reserve(qsizetype(ids.size()));
  // The file's order is the listing order.
  for (const quint64 id : ids)
    FOrder.insert(id, ++FSeq);
  FListingStart = FSeq;
}

void TKnownMessageList::Save() {
  FChanged = false;
  if (!FFile.isEmpty())
    WriteMessageRecords(FFile, Items());
}

void TKnownMessageList::Clear() {
  FOrder.clear();
  // FSeq is not reset, so later steps stay above every step handed out before.
  FListingStart = FSeq;
  FListed = 0;
  FChanged = false;
}
