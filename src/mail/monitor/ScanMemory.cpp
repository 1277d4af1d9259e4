/*
 * Keeps one account's listed records from one scan to the next, keyed by message identity. Bind
 * ties the memory to an account, BeginImap clears the records when UIDVALIDITY differs or is zero,
 * Record looks one up and Keep replaces the whole set.
 */
#include "mail/monitor/ScanMemory.h"

namespace {

// The key changes whenever any of these five fields does, and Bind then drops everything
// remembered.
QString AccountKey(const TAccountItemData &account) {
  return QStringList{QString::number(int(account.ServerType)), account.HostName,
                     QString::number(account.Port), QString::number(int(account.Security)),
                     account.LoginName}
      .join(QChar(0));
}

} // namespace

TKeptRecord TKeptRecord::Of(const TMessageHeader &header) {
  return {header.UID, header.SenderName, header.SenderAddress, header.Subject, header.Identity};
}

void TKeptRecord::FillIn(TMessageHeader &header) const {
  header.UID = UID;
  header.SenderName = SenderName;
  header.SenderAddress = SenderAddress;
  header.Subject = Subject;
  header.Identity = Identity;
  header.AlreadyDetected = false;
  header.IdMessage.reset();
}

void TScanMemory::Bind(const TAccountItemData &account) {
  const QString key = AccountKey(account);
  if (key == FAccountKey)
    return;
  Invalidate();
  FAccountKey = key;
}

void TScanMemory::Invalidate() {
  FUidValidity = 0;
  FRecords.clear();
}

void TScanMemory::BeginImap(qint64 uidValidity) {
  if (uidValidity != FUidValidity || uidValidity == 0)
    FRecords.clear();
  FUidValidity = uidValidity;
}

const TKeptRecord *TScanMemory::Record(TMessageIdentity id) const {
  const auto it = FRecords.constFind(id);
  return it == FRecords.constEnd() ? nullptr : &*it;
}

// Headers without an identity (0) are skipped, and the new set replaces the old, so identities no
// longer listed drop out.
void TScanMemory::Keep(const TMessageHeaders &records) {
  QHash<TMessageIdentity, TKeptRecord> kept;
  kept.reserve(qsizetype(records.size()));
  for (const TMessageHeader &header : records)
    if (header.Identity != 0)
      kept.insert(header.Identity, TKeptRecord::Of(header));
  FRecords = std::move(kept);
}
