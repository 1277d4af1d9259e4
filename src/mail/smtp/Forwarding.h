#pragma once

#include "mail/transport/ConnectionEnv.h"
#include "storage/AccountItems.h"

#include <QString>

class TMailMessage;

// Where ForwardEMail reports a failure: the UI shows a warning box with a
// single Cancel button, the console checker prints it, tests record it.
class TForwardWarning {
public:
  virtual ~TForwardWarning() = default;
  // text is "ERROR: " followed by the error's message.
  virtual void ShowForwardWarning(const QString &text) = 0;
};

// Sends message on through the outgoing account. from, when not empty,
// replaces the From address; recipients, when not empty, the To list.
// Failures go to warning as "ERROR: <message>" and give false.
bool ForwardEMail(TConnectionEnv &context, const TAccountItemData &account, const QString &from,
                  const QString &recipients, TMailMessage &message, TForwardWarning &warning);
