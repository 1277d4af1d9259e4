#pragma once

#include "mail/message/MailMessage.h"
#include "mail/message/MessageIdentity.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// One message found on a server.
struct TMessageHeader {
  // IMAP's UID; empty for POP3, whose UIDL only the identity holds.
  QString UID;
  QString SenderName;
  QString SenderAddress;
  QString Subject;
  bool AlreadyDetected = false;
  // What the message is known by in its account (see MessageIdentity.h).
  TMessageIdentity Identity = 0;
  // Kept only when whole messages are retrieved (for forwarding): a scan of
  // many headers would otherwise hold them all.
  std::unique_ptr<TMailMessage> IdMessage; // header only, or whole

  // SenderName, SenderAddress and Subject in upper case, for matching: made
  // on first use, as every notification item compares against them.
  struct TUpper {
    QString SenderName, SenderAddress, Subject;
  };
  const TUpper &Upper() const {
    if (!FUpper)
      FUpper = std::make_unique<TUpper>(
          TUpper{SenderName.toUpper(), SenderAddress.toUpper(), Subject.toUpper()});
    return *FUpper;
  }

private:
  // Behind a pointer: a scan of many messages holds many records, most of
  // them never matched.
  mutable std::unique_ptr<TUpper> FUpper;
};

using TMessageHeaders = std::vector<TMessageHeader>;
