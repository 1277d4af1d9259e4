#pragma once

#include "mail/message/MailMessage.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// One message found on a server.
struct TMessageHeader {
  QString UID;
  QString SenderName;
  QString SenderAddress;
  QString Subject;
  bool AlreadyDetected = false;
  // Identifies the message when UID and Subject are both empty (a digest of
  // its header), so that the message object need not be kept for it.
  QString Fallback;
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
