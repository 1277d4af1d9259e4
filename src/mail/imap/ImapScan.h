#pragma once

#include "mail/imap/ImapClient.h"
#include "mail/message/MessageHeader.h"
#include "mail/monitor/ScanMemory.h"
#include "mail/monitor/ScanQueue.h"

// The IMAP header scan of INBOX: SELECT (with CONDSTORE where offered and
// remembered) and SEARCH UNSEEN together, then for each unseen message
// FETCH n (BODY.PEEK[HEADER]) and, when forwarding needs it and the message
// is new, FETCH n (BODY.PEEK[]); LOGOUT goes out behind the last of them.
// Nothing sets or restores a flag. An unchanged mailbox (same UIDVALIDITY,
// UIDNEXT and HIGHESTMODSEQ as at the last successful check) gets no fetch:
// the kept records are listed again.
class TImapScan {
public:
  TImapScan(TCheckContext &context, const TAccountItemData &account, TMessageHeaders &headers, bool retrieveFull,
            TScanMemory *memory);
  // Raises on any failure; false when INBOX could not be selected. The
  // client is left for Finish().
  bool Run();
  // LOGOUT (or only the close of a broken conversation). Never raises.
  void Finish() { FClient.Logout(); }

private:
  bool ReuseKept(const TImapMark &mark, size_t unseen);
  QByteArray Send(const TScanStep &step);
  void OnHeader(const TScanStep &step);
  void OnWhole(const TScanStep &step);
  void Judge(bool ok);

  TCheckContext &FContext;
  TImapClient FClient;
  TMessageHeaders &FHeaders;
  bool FRetrieveFull;
  TScanMemory *FMemory;
  TScanQueue FQueue;
  std::vector<bool> FListed; // per entry: its header came (or was refused)
  int FRefusedInARow = 0;
  int FHeadersWaiting = 0;
};
