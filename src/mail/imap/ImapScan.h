#pragma once

#include "mail/imap/ImapClient.h"
#include "mail/message/MessageHeader.h"
#include "mail/scan/ScanMemory.h"
#include "mail/scan/ScanQueue.h"

// The IMAP header scan of INBOX: SELECT and UID SEARCH UNSEEN together,
// then for each unseen message UID FETCH u (UID BODY.PEEK[HEADER]) and, when
// forwarding needs it and the message is new, UID FETCH u (UID BODY.PEEK[]);
// LOGOUT goes out behind the last of them. Nothing sets or restores a flag.
// With a memory, a message whose record was kept under the same UIDVALIDITY
// gets no header fetch: its kept record is listed again.
class TImapScan {
public:
  // decided: which messages were handled before and need no whole fetch.
  TImapScan(TConnectionEnv &context, const TAccountItemData &account, TMessageHeaders &headers,
            bool retrieveFull, TScanMemory *memory, TDecidedTest decided);
  // Raises on any failure; false when INBOX could not be selected. The
  // client is left for Finish().
  bool Run();
  // LOGOUT (or only the close of a broken conversation). Never raises.
  void Finish() { FClient.Logout(); }

private:
  QByteArray Send(const TScanStep &step);
  void OnHeader(const TScanStep &step);
  void OnWhole(const TScanStep &step);
  void Judge(bool ok);

  TConnectionEnv &FContext;
  TImapClient FClient;
  TMessageHeaders &FHeaders;
  bool FRetrieveFull;
  TScanMemory *FMemory;
  TDecidedTest FDecided;
  TScanQueue FQueue;
  std::vector<bool> FListed; // per entry: its header came (or was refused)
  qint64 FUidValidity = 0;
  int FRefusedInARow = 0;
  int FHeadersWaiting = 0;
};
