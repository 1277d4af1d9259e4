/*
 * Remembers one account's listed records between checks. Bind ties the memory to an account key,
 * Keep replaces the records with the latest listing as a vector sorted by identity, and Record
 * finds one by binary search, which relies on that order. Invalidate and BeginImap empty the
 * records when the check failed or the UIDVALIDITY changed, so the next scan asks for everything.
 */
#include "mail/scan/ScanMemory.h"

#include <algorithm>

namespace {

// A NUL between the fields keeps them from running together: host "ab" with login "c" never gives
// the same key as host "a" with login "bc".
QString AccountKey(const TAccountItemData &account) {
  return QStringList{QString::number(int(account.ServerType)), account.HostName,
                     QString::number(account.Port), QString::number(int(account.Security)),
                     account.LoginName}
      .join(QChar(0));
}

} // namespace

TKeptRecord TKeptRecord::Of(const TMessageHeader &header) {
  return {header.Texts, header.Identity};
}

void TKeptRecord::FillIn(TMessageHeader &header) const {
  // Reset first, so that nothing of an earlier listing survives beside the kept texts and
  // identity.
  header = TMessageHeader();
  header.Texts = Texts;
  header.Identity = Identity;
}

void TScanMemory::Bind(const TAccountItemData &account) {
  const QString key = AccountKey(account);
  if (key == FAccountKey)
    return;
  // A new key empties the records before it is stored; the same key keeps everything, UIDVALIDITY
  // included.
  Invalidate();
  FAccountKey = key;
}

bool TScanMemory::HoldsImap(const TAccountItemData &account, qint64 uidValidity) const {
  // A UIDVALIDITY of 0 never matches, and 0 is what Invalidate and a fresh memory leave behind.
  return uidValidity != 0 && FUidValidity == uidValidity && FAccountKey == AccountKey(account);
}

void TScanMemory::Invalidate() {
  FUidValidity = 0;
  FRecords.clear();
}

void TScanMemory::BeginImap(qint64 uidValidity) {
  // The same nonzero UIDVALIDITY keeps the records; a different or zero one empties them.
  if (uidValidity != FUidValidity || uidValidity == 0)
    FRecords.clear();
  FUidValidity = uidValidity;
}

const TKeptRecord *TScanMemory::Record(TMessageIdentity id) const {
  const auto it = std::lower_bound(
      FRecords.begin(), FRecords.end(), id,
      [](const TKeptRecord &record, TMessageIdentity value) { return record.Identity < value; });
  return it != FRecords.end() && it->Identity == id ? &*it : nullptr;
}

void TScanMemory::Keep(const TMessageHeaders &records) {
  FRecords.clear();
  std::vector<TKeptRecord> kept;
  kept.reserve(records.size());
  // Entries whose identity is 0 are not kept.
  for (const TMessageHeader &header : records)
    if (header.Identity != 0)
      kept.push_back(TKeptRecord::Of(header));
  const auto byIdentity = [](const TKeptRecord &a, const TKeptRecord &b) {
    return a.Identity < b.Identity;
  };
  // Stable, so equal identities stay in listing order and unique keeps the first: if messages 3
  // and 7 share an identity, message 3's record survives.
  std::stable_sort(kept.begin(), kept.end(), byIdentity);
  // Two messages of one identity (the same fields, no unique id): the first counts.
  kept.erase(std::unique(kept.begin(), kept.end(),
                         [](const TKeptRecord &a, const TKeptRecord &b) {
                           return a.Identity == b.Identity;
                         }),
             kept.end());
  FRecords = std::move(kept);
}
