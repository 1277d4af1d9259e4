#pragma once

#include "mail/message/MessageHeader.h"
#include "storage/AccountItems.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// The fields of one listed message, as a later check can list it again
// without asking the server (no message object: kept records never forward).
struct TKeptRecord {
  QString UID;
  QString SenderName;
  QString SenderAddress;
  QString Subject;
  QString Fallback;

  static TKeptRecord Of(const TMessageHeader &header);
  void FillIn(TMessageHeader &header) const;
};

// Where an IMAP mailbox stood at a check: with the same values later, it has
// neither new nor expunged messages nor any flag change (RFC 7162).
struct TImapMark {
  qint64 UidValidity = 0;
  qint64 UidNext = 0;
  qint64 HighestModSeq = 0;
  qint64 Exists = 0;
  bool operator==(const TImapMark &) const = default;
};

// What one account's scans remember from one successful check to the next,
// so that a check costs what changed: for IMAP the mailbox's mark and the
// records listed then, for POP3 the header fields by unique id. Anything in
// doubt (a failed check, another account, another UIDVALIDITY) leaves it
// invalid, and the next scan asks for everything.
class TScanMemory {
public:
  // Forgets everything unless account is the one remembered for (same server,
  // port, security, login and protocol); scans call it first.
  void Bind(const TAccountItemData &account);
  // A failed check or an edited account: the next scan is a full one.
  void Invalidate();

  // IMAP: the records of the last check when the mailbox still stands at
  // mark, else nothing.
  std::optional<std::vector<TKeptRecord>> UnchangedSince(const TImapMark &mark) const;
  void KeepImap(const TImapMark &mark, const TMessageHeaders &records);

  // POP3: the fields of the message with unique id uidl, or nullptr.
  const TKeptRecord *Pop3Record(const QByteArray &uidl) const;
  // Replaces the cache: ids no longer listed are gone from it.
  void KeepPop3(QHash<QByteArray, TKeptRecord> records);
  qsizetype Pop3Count() const { return FPop3.size(); }

private:
  QString FAccountKey;
  std::optional<TImapMark> FMark;
  std::vector<TKeptRecord> FImapRecords;
  QHash<QByteArray, TKeptRecord> FPop3;
};
