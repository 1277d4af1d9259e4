#include "mail/QueryEmails.h"

#include "core/Error.h"
#include "mail/ImapClient.h"
#include "mail/KnownMessageList.h"
#include "mail/MailStats.h"
#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"

namespace {

QString ErrorText(const std::exception &error) {
  if (const auto *own = dynamic_cast<const TError *>(&error))
    return own->Message();
  return QString::fromLocal8Bit(error.what());
}

// A refused retrieval gives an empty message; an odd one is kept as it came.
std::unique_ptr<TMailMessage> ParseOrEmpty(const std::optional<QByteArray> &raw) {
  if (!raw)
    return std::make_unique<TMailMessage>();
  return TMailMessage::ParseRetrieved(*raw);
}

void Fill(TMessageHeader &header, std::unique_ptr<TMailMessage> message, const QString &uid) {
  const TStatsTimer timer(MailStats().ParseNs);
  header.UID = uid;
  header.SenderName = message->FromName();
  header.SenderAddress = message->FromAddress();
  header.Subject = message->Subject();
  header.AlreadyDetected = false;
  header.IdMessage = std::move(message);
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

bool QueryPOP3Headers(const TAccountItemData &account, TMessageHeaders &headers,
                      bool retrieveFull) {
  headers.clear();
  TPop3Client client(account);
  bool completed = false;
  try {
    client.Connect();
    const int count = client.Stat();
    headers.resize(count);
    for (int i = 1; i <= count; ++i) {
      std::unique_ptr<TMailMessage> message = TMailMessage::ParseRetrieved(client.Top(i));
      // POP3 retrievals carry no unique id, so the subject decides.
      if (retrieveFull && !KnownMessageList().IsKnown(QString(), message->Subject(), message.get()))
        message = ParseOrEmpty(client.Retr(i));
      Fill(headers[i - 1], std::move(message), QString());
    }
    completed = true;
  } catch (const std::exception &) {
    // A failing account is skipped silently by the check cycle.
    completed = false;
  }
  client.Quit();
  return completed && !headers.empty();
}

bool QueryIMAPHeaders(const TAccountItemData &account, TMessageHeaders &headers,
                      bool retrieveFull) {
  headers.clear();
  TImapClient client(account);
  bool completed = false;
  try {
    client.Connect();
    qint64 count = 0;
    if (client.Select(QStringLiteral("INBOX"), count)) {
      for (qint64 i = 1; i <= count; ++i) {
        const TImapFetch flags = client.FetchFlags(i);
        // Flags the server would not give count as none: the message is listed.
        const QByteArrayList flagSet = flags.Ok ? flags.Flags : QByteArrayList();
        if (HasSeenFlag(flagSet))
          continue;
        headers.emplace_back();
        const TImapFetch header = client.FetchHeader(i);
        std::unique_ptr<TMailMessage> message =
            ParseOrEmpty(header.Ok ? header.Data : std::nullopt);
        QString uid = header.Uid;
        // Servers that set \Seen on a header fetch get the flags back as read.
        client.StoreFlags(i, flagSet);
        if (retrieveFull && !KnownMessageList().IsKnown(uid, message->Subject(), message.get())) {
          const TImapFetch whole = client.FetchWhole(i);
          message = ParseOrEmpty(whole.Ok ? whole.Data : std::nullopt);
          if (!whole.Uid.isEmpty())
            uid = whole.Uid;
        }
        Fill(headers.back(), std::move(message), uid);
      }
      completed = true;
    }
  } catch (const std::exception &) {
    // A failing account is skipped silently by the check cycle.
    completed = false;
  }
  client.Logout();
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
    client.SendMail(sender, to, DotStuff(message.ToWire()));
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
