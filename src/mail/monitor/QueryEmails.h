#pragma once

#include "mail/message/MessageHeader.h"
#include "mail/monitor/CheckContext.h"
#include "mail/smtp/Forwarding.h"
#include "storage/AccountItems.h"

#include <QString>

// Connection tests. POP3 and SMTP raise TMailError on any failure and
// otherwise return true; IMAP returns false on any failure and true exactly
// when SELECT "INBOX" was answered OK.
// failure, when given, gets the reason of an IMAP failure in the user's words.
bool TestPOP3Connection(TCheckContext &context, const TAccountItemData &account);
bool TestIMAPConnection(TCheckContext &context, const TAccountItemData &account,
                        QString *failure = nullptr);
bool TestSMTPConnection(TCheckContext &context, const TAccountItemData &account);

class TScanMemory;

// Header scans: empty headers first, fill them, true when the scan completed
// and listed at least one message. Every failure is caught and gives false.
// With the account's memory, a scan asks only for what changed since the last
// successful one (a failure leaves the memory invalid); without, it asks for
// everything. Either way the account's status in the context tells how it went.
bool QueryPOP3Headers(TCheckContext &context, const TAccountItemData &account,
                      TMessageHeaders &headers, bool retrieveFull, TScanMemory *memory = nullptr);
bool QueryIMAPHeaders(TCheckContext &context, const TAccountItemData &account,
                      TMessageHeaders &headers, bool retrieveFull, TScanMemory *memory = nullptr);
