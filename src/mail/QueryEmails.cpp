#include "mail/QueryEmails.h"

#include "core/Error.h"
#include "mail/ImapClient.h"
#include "mail/ImapScan.h"
#include "mail/Pop3Client.h"
#include "mail/Pop3Scan.h"
#include "mail/ScanMemory.h"
#include "mail/SmtpClient.h"

namespace {

QString ErrorText(const std::exception &error) {
  if (const auto *own = dynamic_cast<const TError *>(&error))
    return own->Message();
  return QString::fromLocal8Bit(error.what());
}

} // namespace

bool TestPOP3Connection(const TAccountItemData &account) {
  TPop3Client client(account);
  try {
    client.Connect();
  } catch (...) {
    client.Quit(); // only sends QUIT when the conversation is still usable
    throw;
  }
  client.Quit();
  return true;
}

bool TestIMAPConnection(const TAccountItemData &account) {
  TImapClient client(account);
  bool selected = false;
  try {
    client.Connect();
    qint64 exists = 0;
    selected = client.Select(QStringLiteral("INBOX"), exists);
  } catch (const std::exception &) {
    // The test reports reachability only; the reason is not shown.
    selected = false;
  }
  client.Logout();
  return selected;
}

bool TestSMTPConnection(const TAccountItemData &account) {
  TSmtpClient client(account);
  try {
    client.Connect();
  } catch (...) {
    client.Quit();
    throw;
  }
  client.Quit();
  return true;
}

bool QueryPOP3Headers(const TAccountItemData &account, TMessageHeaders &headers, bool retrieveFull,
                      TScanMemory *memory) {
  headers.clear();
  if (memory)
    memory->Bind(account);
  bool completed = false;
  try {
    ScanPop3(account, headers, retrieveFull, memory);
    completed = true;
  } catch (const std::exception &) {
    // A failing account is skipped silently by the check cycle.
  }
  if (!completed && memory)
    memory->Invalidate();
  return completed && !headers.empty();
}

bool QueryIMAPHeaders(const TAccountItemData &account, TMessageHeaders &headers, bool retrieveFull,
                      TScanMemory *memory) {
  headers.clear();
  if (memory)
    memory->Bind(account);
  bool completed = false;
  TImapScan scan(account, headers, retrieveFull, memory);
  try {
    completed = scan.Run();
  } catch (const std::exception &) {
    // A failing account is skipped silently by the check cycle. LOGOUT
    // reads past the answers still due to its own.
  }
  scan.Finish();
  if (!completed && memory)
    memory->Invalidate();
  return completed && !headers.empty();
}

bool ForwardEMail(const TAccountItemData &account, const QString &from, const QString &recipients,
                  TMailMessage &message, TForwardWarning &warning) {
  TSmtpClient client(account);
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
