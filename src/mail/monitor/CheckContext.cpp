/*
 * Keeps each account's status, scan memory, records and match count in one map, with a set of
 * deleted accounts, all behind one mutex. MemoryOf, RecordsOf and the setters make a default state
 * on first access; StatusOf and ResetAccount only look one up. Setters skip accounts in the gone
 * set, so a scan ending after ForgetAccount cannot bring the state back until KeepAccount. The
 * push text survives SetStatus and ResetAccount.
 */
#include "mail/monitor/CheckContext.h"

#include "core/Translations.h"
#include "storage/MessageRecords.h"

#include <QCoreApplication>

QString TAccountStatus::Text() const {
  const QString scan = ScanText();
  if (Push.isEmpty())
    return scan;
  // With no scan outcome yet, the push state stands alone.
  return scan.isEmpty() ? Push : scan + QStringLiteral("; ") + Push;
}

QString TAccountStatus::ScanText() const {
  const QString when = When.toString(QStringLiteral("HH:mm"));
  switch (Outcome) {
  case aoNone:
    return QString();
  case aoOk:
    // The plural form follows Messages, with %n the count and %1 the time.
    return TranslatePlural("TAccountStatus",
                           QT_TRANSLATE_N_NOOP("TAccountStatus", "%1: %n message(s)"), Messages)
        .arg(when);
  case aoFailed:
    return when + QStringLiteral(": ") + Reason;
  }
  // Reached only for an Outcome outside the enum.
  return QString();
}

std::shared_ptr<TScanMemory> TCheckContext::MemoryOf(const QUuid &guid) {
  std::lock_guard lock(FStatesMutex);
  // Returned shared, so a running scan keeps this memory even after ForgetAccount erases the
  // state.
  return FStates[guid].Memory;
}

void TCheckContext::ForgetAccount(const QUuid &guid) {
  std::lock_guard lock(FStatesMutex);
  FStates.erase(guid);
  FGone.insert(guid);
}

void TCheckContext::ResetAccount(const QUuid &guid) {
  std::lock_guard lock(FStatesMutex);
  const auto found = FStates.find(guid);
  if (found == FStates.end())
    return;
  const QString push = found->second.Status.Push;
  // A fresh state brings a new Memory and new Records; a scan still holding the old ones writes
  // only into those.
  found->second = TAccountState();
  found->second.Status.Push = push;
}

bool TCheckContext::IsGone(const QUuid &guid) const {
  std::lock_guard lock(FStatesMutex);
  return FGone.contains(guid);
}

void TCheckContext::KeepAccount(const QUuid &guid) {
  std::lock_guard lock(FStatesMutex);
  FGone.erase(guid);
}

std::shared_ptr<TMessageRecords> TCheckContext::RecordsOf(const QUuid &guid) {
  std::lock_guard lock(FStatesMutex);
  const std::shared_ptr<TMessageRecords> records = FStates[guid].Records;
  // Checked and set under the lock, so two threads asking at once load the files only once.
  if (!records->Loaded) {
    records->Loaded = true;
    // Without a folder or for a null GUID, the records stay in memory only.
    if (!RecordsFolder.isEmpty() && !guid.isNull()) {
      records->Handled.SetFile(MessageRecordFile(RecordsFolder, guid, mrHandled));
      records->Alerted.SetFile(MessageRecordFile(RecordsFolder, guid, mrAlerted));
      records->Handled.Load();
      records->Alerted.Load();
      // For a read-only context, the file names are cleared right after loading, so the records
      // keep what was read with no file attached.
      if (RecordsReadOnly) {
        records->Handled.SetFile(QString());
        records->Alerted.SetFile(QString());
      }
    }
  }
  return records;
}

TAccountStatus TCheckContext::StatusOf(const QUuid &guid) const {
  std::lock_guard lock(FStatesMutex);
  const auto found = FStates.find(guid);
  // An unknown account gives a default status (aoNone) without making a state.
  return found == FStates.end() ? TAccountStatus() : found->second.Status;
}

void TCheckContext::SetStatus(const QUuid &guid, const TAccountStatus &status) {
  std::lock_guard lock(FStatesMutex);
  if (FGone.contains(guid))
    return;
  TAccountStatus &kept = FStates[guid].Status;
  const QString push = kept.Push;
  kept = status;
  kept.Push = push;
}

void TCheckContext::SetPushStatus(const QUuid &guid, const QString &text) {
  std::lock_guard lock(FStatesMutex);
  if (FGone.contains(guid))
    return;
  FStates[guid].Status.Push = text;
}

void TCheckContext::SetMatches(const QUuid &guid, int matches) {
  std::lock_guard lock(FStatesMutex);
  if (FGone.contains(guid))
    return;
  FStates[guid].Matches = matches;
}

void TCheckContext::ClearMatches() {
  std::lock_guard lock(FStatesMutex);
  for (auto &[guid, state] : FStates)
    state.Matches = 0;
}

void TCheckContext::RetainMatches(const std::vector<QUuid> &guids) {
  // Built before the lock is taken, keeping the locked section short.
  const std::set<QUuid> kept(guids.begin(), guids.end());
  std::lock_guard lock(FStatesMutex);
  for (auto &[guid, state] : FStates)
    if (!kept.contains(guid))
      state.Matches = 0;
}

int TCheckContext::TotalMatches() const {
  std::lock_guard lock(FStatesMutex);
  int total = 0;
  for (const auto &[guid, state] : FStates)
    total += state.Matches;
  return total;
}
