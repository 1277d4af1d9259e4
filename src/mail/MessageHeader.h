#pragma once

#include "mail/MailMessage.h"

#include <QString>
#include <memory>
#include <vector>

// One message found on a server.
struct TMessageHeader {
  QString UID;
  QString SenderName;
  QString SenderAddress;
  QString Subject;
  bool AlreadyDetected = false;
  std::unique_ptr<TMailMessage> IdMessage; // header only, or whole
};

using TMessageHeaders = std::vector<TMessageHeader>;
