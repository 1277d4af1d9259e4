#pragma once

#include "mail/MessageHeader.h"
#include "storage/AccountItems.h"

#include <QString>

// Where ForwardEMail reports a failure: the UI shows a warning box with a
// single Cancel button, the console checker prints it, tests record it.
class TForwardWarning {
public:
  virtual ~TForwardWarning() = default;
  // text is "ERROR: " followed by the error's message.
  virtual void ShowForwardWarning(const QString &text) = 0;
};

// Connection tests. POP3 and SMTP raise TMailError on any failure and
// otherwise return true; IMAP returns false on any failure and true exactly
// when SELECT "INBOX" was answered OK.
bool TestPOP3Connection(const TAccountItemData &account);
bool TestIMAPConnection(const TAccountItemData &account);
bool TestSMTPConnection(const TAccountItemData &account);

class TScanMemory;

// Header scans: empty headers first, fill them, true when the scan completed
// and listed at least one message. Every failure is caught and gives false.
// With the account's memory, a scan asks only for what changed since the last
// successful one (a failure leaves the memory invalid); without, it asks for
// everything.
bool QueryPOP3Headers(const TAccountItemData &account, TMessageHeaders &headers, bool retrieveFull,
                      TScanMemory *memory = nullptr);
bool QueryIMAPHeaders(const TAccountItemData &account, TMessageHeaders &headers, bool retrieveFull,
                      TScanMemory *memory = nullptr);

// Sends message on through the outgoing account. from, when not empty,
// replaces the From address; recipients, when not empty, the To list.
// Failures go to warning as "ERROR: <message>" and give false.
bool ForwardEMail(const TAccountItemData &account, const QString &from, const QString &recipients,
                  TMailMessage &message, TForwardWarning &warning);
