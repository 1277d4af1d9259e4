#include "mail/monitor/ScanMemory.h"

namespace {

QString AccountKey(const TAccountItemData &account) {
  return QStringList{QString::number(int(account.ServerType)), account.HostName,
                     QString::number(account.Port), QString::number(int(account.Security)),
                     account.LoginName}
      .join(QChar(0));
}

} // namespace

TKeptRecord TKeptRecord::Of(const TMessageHeader &header) {
  return {header.UID, header.SenderName, header.SenderAddress, header.Subject, header.Fallback};
}

void TKeptRecord::FillIn(TMessageHeader &header) const {
  header.UID = UID;
  header.SenderName = SenderName;
  header.SenderAddress = SenderAddress;
  header.Subject = Subject;
  header.Fallback = Fallback;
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
  FMark.reset();
  FImapRecords.clear();
  FPop3.clear();
}

std::optional<std::vector<TKeptRecord>> TScanMemory::UnchangedSince(const TImapMark &mark) const {
  // Without a modification sequence a flag change elsewhere leaves no trace.
  if (!FMark || mark.HighestModSeq == 0 || mark.UidValidity == 0 || mark.UidNext == 0 ||
      !(*FMark == mark))
    return std::nullopt;
  return FImapRecords;
}

void TScanMemory::KeepImap(const TImapMark &mark, const TMessageHeaders &records) {
  FImapRecords.clear();
  FMark.reset();
  if (mark.HighestModSeq == 0)
    return;
  FImapRecords.reserve(records.size());
  for (const TMessageHeader &header : records)
    FImapRecords.push_back(TKeptRecord::Of(header));
  FMark = mark;
}

const TKeptRecord *TScanMemory::Pop3Record(const QByteArray &uidl) const {
  const auto it = FPop3.constFind(uidl);
  return it == FPop3.constEnd() ? nullptr : &*it;
}

void TScanMemory::KeepPop3(QHash<QByteArray, TKeptRecord> records) {
  FPop3 = std::move(records);
}
