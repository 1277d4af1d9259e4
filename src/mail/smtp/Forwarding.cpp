#include "mail/smtp/Forwarding.h"

#include "core/Error.h"
#include "mail/message/MailMessage.h"
#include "mail/smtp/SmtpClient.h"

bool ForwardEMail(TConnectionEnv &context, const TAccountItemData &account, const QString &from,
                  const QString &recipients, TMailMessage &message, TForwardWarning &warning) {
  TSmtpClient client(context, account);
  QString failure;
  try {
    if (!from.isEmpty())
      message.SetFromAddress(from);
    if (!recipients.isEmpty())
      message.SetToList(recipients);
    // Only the header came (the server refused the whole message), or nothing.
    if (message.IsEmpty() || message.IsHeaderOnly())
      throw TMailError(QStringLiteral("The message could not be retrieved from the server"));
    const QStringList to = message.ToAddresses();
    // The user's own address, when set, is the envelope sender: submission
    // servers tie it to the login, and bounces should go to the user.
    const QString sender = !from.isEmpty()                     ? from
                           : message.SenderAddress().isEmpty() ? message.FromAddress()
                                                               : message.SenderAddress();
    // Refused before connecting: nothing is sent for an envelope we would not send.
    CheckEnvelope(sender, to);
    client.Connect();
    client.Authenticate();
    client.SendMail(sender, to, [&](const std::function<void(const char *, qsizetype)> &write) {
      message.WriteData(write);
    });
  } catch (const std::exception &error) {
    // An ended check ends quietly: the program is going away.
    const auto *mail = dynamic_cast<const TMailError *>(&error);
    if (mail && mail->Kind() == mkCancelled) {
      client.Quit();
      return false;
    }
    failure = ErrorText(error);
  }
  // Ended before the warning is shown, so the server is not kept waiting
  // while the box is open.
  client.Quit();
  if (failure.isNull())
    return true;
  warning.ShowForwardWarning(QStringLiteral("ERROR: ") + failure);
  return false;
}
