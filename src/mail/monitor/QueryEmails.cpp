#include "mail/monitor/QueryEmails.h"

#include "core/Error.h"
#include "mail/imap/ImapClient.h"
#include "mail/imap/ImapScan.h"
#include "mail/pop3/Pop3Client.h"
#include "mail/pop3/Pop3Scan.h"
#include "mail/scan/ScanMemory.h"
#include "mail/smtp/SmtpClient.h"
#include "mail/transport/ServerText.h"

#include <QCoreApplication>

namespace {

void SetStatus(TCheckContext &context, const TAccountItemData &account, int messages,
               const QString &failure, bool signInExpired = false) {
  TAccountStatus status;
  status.SignInExpired = signInExpired;
  status.When = QDateTime::currentDateTime();
  status.Outcome = failure.isNull() ? aoOk : aoFailed;
  status.Messages = messages;
  status.Reason = failure;
  context.SetStatus(account.GUID, status);
}

bool IsSignInExpired(const std::exception &error) {
  const auto *mail = dynamic_cast<const TMailError *>(&error);
  return mail && mail->Kind() == mkSignInExpired;
}

// Which messages the account's once-only actions were decided for, from its
// records, read when a scan first asks.
TDecidedTest DecidedIn(TCheckContext &context, const TAccountItemData &account) {
  return [&context, guid = account.GUID](TMessageIdentity id) {
    return context.RecordsOf(guid)->Handled.IsKnown(id);
  };
}

} // namespace

bool TestPOP3Connection(TCheckContext &context, const TAccountItemData &account) {
  TPop3Client client(context, account);
  try {
    client.Connect();
  } catch (...) {
    client.Quit(); // only sends QUIT when the conversation is still usable
    throw;
  }
  client.Quit();
  return true;
}

bool TestIMAPConnection(TCheckContext &context, const TAccountItemData &account, QString *failure) {
  TImapClient client(context, account);
  bool selected = false;
  try {
    client.Connect();
    qint64 exists = 0;
    selected = client.Select(QStringLiteral("INBOX"), exists);
    if (!selected && failure)
      *failure = QCoreApplication::translate("TMailError", "The server refused to open INBOX");
  } catch (const std::exception &error) {
    // The answer is reachability; the reason goes only where it is asked for.
    selected = false;
    if (failure)
      *failure = UserErrorText(error);
  }
  client.Logout();
  return selected;
}

bool TestSMTPConnection(TCheckContext &context, const TAccountItemData &account) {
  TSmtpClient client(context, account);
  try {
    client.Connect();
    // A token sign-in is what most often fails: the test proves it too.
    if (account.SignInMethod == smOAuth2)
      client.Authenticate();
  } catch (...) {
    client.Quit();
    throw;
  }
  client.Quit();
  return true;
}

bool QueryPOP3Headers(TCheckContext &context, const TAccountItemData &account,
                      TMessageHeaders &headers, bool retrieveFull, TScanMemory *memory) {
  headers.clear();
  if (memory)
    memory->Bind(account);
  bool completed = false;
  QString failure;
  bool expired = false;
  try {
    ScanPop3(context, account, headers, retrieveFull, memory, DecidedIn(context, account));
    completed = true;
  } catch (const std::exception &error) {
    // A failing account is skipped silently by the check cycle; its status
    // keeps the reason.
    failure = UserErrorText(error);
    expired = IsSignInExpired(error);
  }
  if (!completed && memory)
    memory->Invalidate();
  SetStatus(context, account, static_cast<int>(headers.size()), failure, expired);
  return completed && !headers.empty();
}

bool QueryIMAPHeaders(TCheckContext &context, const TAccountItemData &account,
                      TMessageHeaders &headers, bool retrieveFull, TScanMemory *memory) {
  headers.clear();
  if (memory)
    memory->Bind(account);
  bool completed = false;
  QString failure;
  bool expired = false;
  TImapScan scan(context, account, headers, retrieveFull, memory, DecidedIn(context, account));
  try {
    completed = scan.Run();
    if (!completed)
      failure = QCoreApplication::translate("TMailError", "The server refused to open INBOX");
  } catch (const std::exception &error) {
    // A failing account is skipped silently by the check cycle; its status
    // keeps the reason. LOGOUT reads past the answers still due to its own.
    failure = UserErrorText(error);
    expired = IsSignInExpired(error);
  }
  scan.Finish();
  if (!completed && memory)
    memory->Invalidate();
  SetStatus(context, account, static_cast<int>(headers.size()), failure, expired);
  return completed && !headers.empty();
}
