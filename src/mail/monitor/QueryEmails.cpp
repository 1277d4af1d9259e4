#include "mail/monitor/QueryEmails.h"

#include "core/Error.h"
#include "mail/imap/ImapClient.h"
#include "mail/imap/ImapScan.h"
#include "mail/monitor/ScanMemory.h"
#include "mail/pop3/Pop3Client.h"
#include "mail/pop3/Pop3Scan.h"
#include "mail/smtp/SmtpClient.h"

#include <QCoreApplication>

namespace {

void SetStatus(TCheckContext &context, const TAccountItemData &account, int messages,
               const QString &failure) {
  TAccountStatus status;
  status.When = QDateTime::currentDateTime();
  status.Outcome = failure.isNull() ? aoOk : aoFailed;
  status.Messages = messages;
  status.Reason = failure;
  context.SetStatus(account.GUID, status);
}

} // namespace

QString UserErrorText(const std::exception &error) {
  const auto *mail = dynamic_cast<const TMailError *>(&error);
  if (!mail)
    return ErrorText(error);
  switch (mail->Kind()) {
  case mkNotFound:
    return QCoreApplication::translate("TMailError", "Server not found");
  case mkRefused:
    return QCoreApplication::translate("TMailError", "Connection refused");
  case mkTimeout:
    return QCoreApplication::translate("TMailError", "No answer from the server within %1 s")
        .arg(mail->Detail());
  case mkCertificate:
    return QCoreApplication::translate("TMailError", "Certificate not trusted: ") + mail->Detail();
  case mkLogin:
    return QCoreApplication::translate("TMailError", "Login refused by the server: ") +
           mail->Detail();
  case mkTooLong:
    return QCoreApplication::translate("TMailError", "The server took longer than %1 s in all")
        .arg(mail->Detail());
  case mkCancelled:
    return QCoreApplication::translate("TMailError", "The check was ended");
  case mkTemporary:
    return QCoreApplication::translate("TMailError",
                                       "The server could not check the sign-in just now, so it "
                                       "is tried again at the next check: ") +
           mail->Detail();
  case mkSignInExpired:
    return QCoreApplication::translate("TMailError", "Sign-in expired: sign in again");
  case mkOther:
    break;
  }
  return mail->Message();
}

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
  try {
    ScanPop3(context, account, headers, retrieveFull, memory);
    completed = true;
  } catch (const std::exception &error) {
    // A failing account is skipped silently by the check cycle; its status
    // keeps the reason.
    failure = UserErrorText(error);
  }
  if (!completed && memory)
    memory->Invalidate();
  SetStatus(context, account, static_cast<int>(headers.size()), failure);
  return completed && !headers.empty();
}

bool QueryIMAPHeaders(TCheckContext &context, const TAccountItemData &account,
                      TMessageHeaders &headers, bool retrieveFull, TScanMemory *memory) {
  headers.clear();
  if (memory)
    memory->Bind(account);
  bool completed = false;
  QString failure;
  TImapScan scan(context, account, headers, retrieveFull, memory);
  try {
    completed = scan.Run();
    if (!completed)
      failure = QCoreApplication::translate("TMailError", "The server refused to open INBOX");
  } catch (const std::exception &error) {
    // A failing account is skipped silently by the check cycle; its status
    // keeps the reason. LOGOUT reads past the answers still due to its own.
    failure = UserErrorText(error);
  }
  scan.Finish();
  if (!completed && memory)
    memory->Invalidate();
  SetStatus(context, account, static_cast<int>(headers.size()), failure);
  return completed && !headers.empty();
}

bool QueryIMAPHeadersOn(TCheckContext &context, TImapClient &client,
                        const TImapMailboxState &selected, const TAccountItemData &account,
                        TMessageHeaders &headers, bool retrieveFull, TScanMemory &memory) {
  headers.clear();
  TImapScan scan(context, client, selected, account, headers, retrieveFull, &memory);
  if (!scan.Run())
    throw TMailError(QCoreApplication::translate("TMailError", "The server refused to open INBOX"));
  SetStatus(context, account, static_cast<int>(headers.size()), QString());
  return !headers.empty();
}
