#pragma once

#include "mail/message/MessageHeader.h"
#include "storage/AccountItems.h"

#include <QHash>
#include <QString>
#include <vector>

// The fields of one listed message, as a later check can list it again
// without asking the server (no message object: kept records never forward).
struct TKeptRecord {
  TRecordTexts Texts; // shared with the record it was kept from
  TMessageIdentity Identity = 0;

  static TKeptRecord Of(const TMessageHeader &header);
  void FillIn(TMessageHeader &header) const;
};

// What one account's scans remember from one successful check to the next,
// so that a check fetches only the headers of messages it has not read
// before: the records of the messages listed then, by identity (IMAP: under
// one UIDVALIDITY). A check keeps only what it listed, so messages read
// elsewhere or gone drop out. Anything in doubt (a failed check, another
// account, another UIDVALIDITY) leaves it empty, and the next scan asks for
// everything.
class TScanMemory {
public:
  // Forgets everything unless account is the one remembered for (same server,
  // port, security, login and protocol); scans call it first.
  void Bind(const TAccountItemData &account);
  // A failed check or an edited account: the next scan is a full one.
  void Invalidate();
  // True when the records are account's (see Bind) and were kept under this
  // UIDVALIDITY (not 0): a check may then ask only for what is new.
  bool HoldsImap(const TAccountItemData &account, qint64 uidValidity) const;

  // IMAP: the records are valid for this UIDVALIDITY only; another one
  // empties the memory.
  void BeginImap(qint64 uidValidity);
  // The kept record of a message, or nullptr.
  const TKeptRecord *Record(TMessageIdentity id) const;
  // Replaces the records with those of the latest listing.
  void Keep(const TMessageHeaders &records);
  qsizetype Count() const { return qsizetype(FRecords.size()); }

private:
  QString FAccountKey;
  qint64 FUidValidity = 0;
  // Sorted by identity: a hash of 100 000 records would cost a third more.
  std::vector<TKeptRecord> FRecords;
};
