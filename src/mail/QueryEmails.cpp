#include "mail/QueryEmails.h"

#include "core/Error.h"
#include "mail/ImapClient.h"
#include "mail/Pipelining.h"
#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"

namespace {

constexpr qint64 MaxImapMessages = 1000000;
constexpr int MaxRefusedFetches = 16;

// The largest whole message a POP3 scan takes.
constexpr qsizetype MaxPop3Message = qsizetype(256) << 20;

QString ErrorText(const std::exception &error) {
  if (const auto *own = dynamic_cast<const TError *>(&error))
    return own->Message();
  return QString::fromLocal8Bit(error.what());
}

// keep: the message object is needed later (whole messages are retrieved
// for forwarding); otherwise only the fields and the identity are kept.
void Fill(TCheckContext &context, TMessageHeader &header, std::unique_ptr<TMailMessage> message,
          const QString &uid, bool keep) {
  const TStatsTimer timer(context.Stats.ParseNs);
  header.UID = uid;
  message->From(&header.SenderName, &header.SenderAddress);
  header.Subject = message->Subject();
  header.AlreadyDetected = false;
  header.Fallback = TKnownMessageList::FallbackFor(header.UID, header.Subject, message.get());
  if (keep)
    header.IdMessage = std::move(message);
  else
    header.IdMessage.reset();
}

bool IsKnown(const TCheckContext &context, const TMessageHeader &header) {
  return context.KnownMessages.IsKnown(header.UID, header.Subject, header.Fallback);
}

qsizetype PipelineLimit(const TCheckContext &context, bool offered) {
  return offered && context.Settings.Pipelining ? context.Settings.PipelineWindow : 0;
}

void SetStatus(TCheckContext &context, const TAccountItemData &account, int messages,
               const QString &failure) {
  TAccountStatus status;
  status.When = QDateTime::currentDateTime();
  status.Outcome = failure.isNull() ? aoOk : aoFailed;
  status.Messages = messages;
  status.Reason = failure;
  context.SetStatus(account.GUID, status);
}

// One command of a pipelined scan: what it asks and for which entry.
struct TScanStep {
  enum TKind { skFlags, skHeader, skStore, skWhole };
  TKind Kind = skFlags;
  qint64 Number = 0;
  size_t Entry = 0;
  QByteArray Command; // IMAP: without the tag
  QByteArray Tag;
};

// Sends steps as the window allows. One at a time, a message's follow-ups
// go before the next message's first command, so that each message gets all
// its commands before the next one starts, as without pipelining. Pipelined,
// the first commands of all messages go first and the follow-ups after them,
// so that the whole scan waits for the server only a few times.
class TScanQueue {
public:
  explicit TScanQueue(qsizetype window) : FWindow(window), FFollowUpsFirst(!FWindow.Pipelined()) {}

  std::deque<TScanStep> FollowUps;

  // Sends what fits; next() gives the next first command, or nothing.
  template <typename TSend, typename TNext> void Fill(TSend send, TNext next) {
    for (;;) {
      if (FFollowUpsFirst && !FollowUps.empty()) {
        if (!SendFront(send))
          return;
        continue;
      }
      if (!FHeld)
        FHeld = next();
      if (FHeld) {
        if (!FWindow.HasRoom(FHeld->Command.size() + 8))
          return;
        Send(send, std::move(*FHeld));
        FHeld.reset();
        continue;
      }
      if (FollowUps.empty() || !SendFront(send))
        return;
    }
  }
  bool Waiting() const { return !FWindow.Empty(); }
  TScanStep Next() { return FWindow.Next(); }

private:
  template <typename TSend> bool SendFront(TSend send) {
    if (!FWindow.HasRoom(FollowUps.front().Command.size() + 8))
      return false;
    TScanStep step = std::move(FollowUps.front());
    FollowUps.pop_front();
    Send(send, std::move(step));
    return true;
  }
  template <typename TSend> void Send(TSend send, TScanStep step) {
    step.Tag = send(step);
    const qsizetype bytes = step.Command.size() + 8;
    FWindow.Sent(bytes, std::move(step));
  }

  TCommandWindow<TScanStep> FWindow;
  bool FFollowUpsFirst;
  std::optional<TScanStep> FHeld;
};

} // namespace

QString UserErrorText(const std::exception &error) {
  const auto *mail = dynamic_cast<const TMailError *>(&error);
  if (!mail)
    return ErrorText(error);
  switch (mail->Kind()) {
  case mkNotFound:
    return QStringLiteral("Server not found");
  case mkRefused:
    return QStringLiteral("Connection refused");
  case mkTimeout:
    return QStringLiteral("No answer from the server within %1 s").arg(mail->Detail());
  case mkCertificate:
    return QStringLiteral("Certificate not trusted: ") + mail->Detail();
  case mkLogin:
    return QStringLiteral("Login refused by the server: ") + mail->Detail();
  case mkTooLong:
    return QStringLiteral("The server took longer than %1 s in all").arg(mail->Detail());
  case mkCancelled:
    return QStringLiteral("The check was ended");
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
      *failure = QStringLiteral("The server refused to open INBOX");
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
  } catch (...) {
    client.Quit();
    throw;
  }
  client.Quit();
  return true;
}

bool QueryPOP3Headers(TCheckContext &context, const TAccountItemData &account,
                      TMessageHeaders &headers, bool retrieveFull) {
  headers.clear();
  TPop3Client client(context, account);
  bool completed = false;
  QString failure;
  TScanQueue queue(0);
  try {
    client.Connect();
    const int count = client.Stat();
    headers.resize(count);
    queue = TScanQueue(PipelineLimit(context, client.OffersPipelining()));
    int nextTop = 1;
    const auto next = [&]() -> std::optional<TScanStep> {
      if (nextTop > count)
        return std::nullopt;
      const int number = nextTop++;
      return TScanStep{TScanStep::skHeader,
                       number,
                       size_t(number - 1),
                       "TOP " + QByteArray::number(number) + " 0",
                       {}};
    };
    const auto send = [&](const TScanStep &step) {
      client.SendCommand(step.Command);
      return QByteArray();
    };
    for (queue.Fill(send, next); queue.Waiting(); queue.Fill(send, next)) {
      const TScanStep step = queue.Next();
      TMessageHeader &header = headers[step.Entry];
      const auto append = [](TMessageBuilder &builder) {
        return [&builder](const char *data, qsizetype size) { builder.Append(data, size); };
      };
      if (step.Kind == TScanStep::skHeader) {
        const QByteArray status = client.ReadStatus();
        if (!status.startsWith("+OK"))
          throw TMailError(ReplyText(status, SecretForms(account.LoginName, account.Password)));
        TMessageBuilder builder(true, &context.Stats.ParseNs);
        client.ReadMultiLineTo(append(builder), MaxHeaderBytes);
        // POP3 retrievals carry no unique id, so the subject decides.
        Fill(context, header, builder.Finish(), QString(), retrieveFull);
        if (retrieveFull && !IsKnown(context, header))
          queue.FollowUps.push_back({TScanStep::skWhole,
                                     step.Number,
                                     step.Entry,
                                     "RETR " + QByteArray::number(step.Number),
                                     {}});
      } else {
        // A refused RETR is not an error: the entry keeps the identity of
        // its header, which forwarding will not send.
        if (client.ReadStatus().startsWith("+OK")) {
          TMessageBuilder builder(false, &context.Stats.ParseNs);
          client.ReadMultiLineTo(append(builder), MaxPop3Message);
          Fill(context, header, builder.Finish(), QString(), retrieveFull);
        }
      }
    }
    completed = true;
  } catch (const std::exception &error) {
    // A failing account is skipped silently by the check cycle; its status
    // keeps the reason. Answers still on their way are read first, so that
    // QUIT gets its own.
    completed = false;
    failure = UserErrorText(error);
    try {
      while (client.IsConnected() && queue.Waiting()) {
        queue.Next();
        if (client.ReadStatus().startsWith("+OK"))
          client.ReadMultiLineTo([](const char *, qsizetype) {}, MaxPop3Message);
      }
    } catch (const std::exception &) {
      // The conversation is beyond repair: Quit() sees that and only closes.
    }
  }
  client.Quit();
  SetStatus(context, account, static_cast<int>(headers.size()), failure);
  return completed && !headers.empty();
}

bool QueryIMAPHeaders(TCheckContext &context, const TAccountItemData &account,
                      TMessageHeaders &headers, bool retrieveFull) {
  headers.clear();
  TImapClient client(context, account);
  bool completed = false;
  QString failure;
  try {
    client.Connect();
    qint64 count = 0;
    if (client.Select(QStringLiteral("INBOX"), count)) {
      // As for POP3's STAT: beyond a million the mailbox is not one we can list.
      if (count > MaxImapMessages)
        throw TMailError(
            QStringLiteral("Protocol error: the server reported %1 messages").arg(count));
      // A server that refuses every FETCH would otherwise list the whole
      // count as empty entries.
      int refusedInARow = 0;
      const auto judge = [&](bool ok) {
        refusedInARow = ok ? 0 : refusedInARow + 1;
        if (refusedInARow >= MaxRefusedFetches)
          throw TMailError(QStringLiteral("The server refused %1 FETCH commands in a row")
                               .arg(MaxRefusedFetches));
      };
      TScanQueue queue(PipelineLimit(context, true));
      qint64 nextFlags = 1;
      const auto next = [&]() -> std::optional<TScanStep> {
        if (nextFlags > count)
          return std::nullopt;
        const qint64 number = nextFlags++;
        return TScanStep{
            TScanStep::skFlags, number, 0, "FETCH " + QByteArray::number(number) + " (FLAGS)", {}};
      };
      const auto send = [&](const TScanStep &step) {
        const QByteArray number = QByteArray::number(step.Number);
        switch (step.Kind) {
        case TScanStep::skFlags:
          return client.SendFetch(step.Number, "FLAGS");
        case TScanStep::skHeader:
          return client.SendFetch(step.Number, "RFC822.HEADER", fsHeader);
        case TScanStep::skWhole:
          return client.SendFetch(step.Number, "BODY.PEEK[]", fsWhole);
        case TScanStep::skStore:
          break;
        }
        return client.SendCommand(step.Command);
      };
      for (queue.Fill(send, next); queue.Waiting(); queue.Fill(send, next)) {
        const TScanStep step = queue.Next();
        const QByteArray number = QByteArray::number(step.Number);
        switch (step.Kind) {
        case TScanStep::skFlags: {
          const TImapFetch flags = client.ReadFetch(step.Tag, step.Number);
          judge(flags.Ok);
          // Flags the server would not give count as none: the message is listed.
          const QByteArrayList flagSet = flags.Ok ? flags.Flags : QByteArrayList();
          if (HasSeenFlag(flagSet))
            break;
          const size_t entry = headers.size();
          headers.emplace_back();
          queue.FollowUps.push_back({TScanStep::skHeader,
                                     step.Number,
                                     entry,
                                     "FETCH " + number + " (RFC822.HEADER)",
                                     {}});
          // Servers that set \Seen on a header fetch get the flags back as read.
          queue.FollowUps.push_back({TScanStep::skStore,
                                     step.Number,
                                     entry,
                                     "STORE " + number + " FLAGS.SILENT " + StoreFlagList(flagSet),
                                     {}});
          break;
        }
        case TScanStep::skHeader: {
          TImapFetch fetch = client.ReadFetch(step.Tag, step.Number);
          judge(fetch.Ok);
          TMessageHeader &header = headers[step.Entry];
          Fill(context, header,
               fetch.Ok && fetch.Message ? std::move(fetch.Message)
                                         : std::make_unique<TMailMessage>(),
               fetch.Uid, retrieveFull);
          if (retrieveFull && !IsKnown(context, header))
            queue.FollowUps.push_back({TScanStep::skWhole,
                                       step.Number,
                                       step.Entry,
                                       "FETCH " + number + " (BODY.PEEK[])",
                                       {}});
          break;
        }
        case TScanStep::skStore:
          client.ReadTagged(step.Tag); // the answer is not judged
          break;
        case TScanStep::skWhole: {
          TImapFetch fetch = client.ReadFetch(step.Tag, step.Number);
          TMessageHeader &header = headers[step.Entry];
          // Refused: the entry keeps the identity of its header, which
          // forwarding will not send.
          if (fetch.Ok && fetch.Message)
            Fill(context, header, std::move(fetch.Message),
                 fetch.Uid.isEmpty() ? header.UID : fetch.Uid, true);
          break;
        }
        }
      }
      completed = true;
    } else {
      failure = QStringLiteral("The server refused to open INBOX");
    }
  } catch (const std::exception &error) {
    // A failing account is skipped silently by the check cycle; its status
    // keeps the reason. LOGOUT reads past the answers still due to its own.
    completed = false;
    failure = UserErrorText(error);
  }
  client.Logout();
  SetStatus(context, account, static_cast<int>(headers.size()), failure);
  return completed && !headers.empty();
}

bool ForwardEMail(TCheckContext &context, const TAccountItemData &account, const QString &from,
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
