#pragma once

#include "mail/message/MessageHeader.h"
#include "mail/scan/ScanQueue.h"
#include "storage/AccountItems.h"

class TScanMemory;

// The POP3 header scan: STAT, then TOP n 0 for every message (pipelined
// where CAPA lists PIPELINING), RETR n for new messages when forwarding needs
// them, QUIT behind the last batch. With a memory (every check has one),
// UIDL goes out with STAT, the unique ids are the identities, and only
// messages whose record is not remembered get a TOP; decided spares the
// RETR of messages handled before. Raises on any failure; QUIT is always
// sent or the connection closed.
void ScanPop3(TConnectionEnv &context, const TAccountItemData &account, TMessageHeaders &headers,
              bool retrieveFull, TScanMemory *memory, const TDecidedTest &decided);
