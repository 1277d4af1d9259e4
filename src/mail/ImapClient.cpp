#include "mail/ImapClient.h"

#include "core/Error.h"
#include "mail/MailStats.h"

QByteArray StoreFlagList(const QByteArrayList &flags) {
  static const QByteArrayList order = {"\\Answered", "\\Flagged", "\\Deleted", "\\Draft", "\\Seen"};
  QByteArrayList present;
  for (const QByteArray &name : order)
    for (const QByteArray &flag : flags)
      if (flag.compare(name, Qt::CaseInsensitive) == 0) {
        present << name;
        break;
      }
  return "(" + present.join(' ') + ")";
}

bool HasSeenFlag(const QByteArrayList &flags) {
  for (const QByteArray &flag : flags)
    if (flag.compare("\\Seen", Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

std::optional<QByteArray> ImapQuoted(const QByteArray &value) {
  QByteArray quoted = "\"";
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0 || byte == '\r' || byte == '\n' || byte > 0x7f)
      return std::nullopt;
    if (c == '"' || c == '\\')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

TMailTimeouts &TImapClient::Timeouts() {
  static TMailTimeouts timeouts{10000, 30000, 30000, 30000};
  return timeouts;
}

TImapClient::TImapClient(const TAccountItemData &account) : FAccount(account) {}

QByteArray TImapClient::NextTag() {
  return "A" + QByteArray::number(++FTagCounter);
}

void TImapClient::Connect() {
  CheckCommandValue(FAccount.LoginName, QStringLiteral("login name"));
  CheckCommandValue(FAccount.Password, QStringLiteral("password"));
  FStream.Open(TStreamSettings::For(FAccount, FAccount.Port, Timeouts()));

  FStream.BeginReply(Timeouts().ReplyMs);
  const TImapResponse greeting = ReadResponse(SmallReply.Response);
  if (greeting.Tag != "*" || (greeting.Status != "OK" && greeting.Status != "PREAUTH"))
    throw TMailError(QStringLiteral("The IMAP server refused the connection: ") +
                     ReplyText(greeting.Status + ' ' + greeting.Text));
  if (FAccount.Security == asSTARTTLS) {
    // A session that starts authenticated cannot be upgraded; taking it would
    // let anyone on the path keep the connection in plain text.
    if (greeting.Status == "PREAUTH")
      throw TMailError(QStringLiteral("The IMAP server greeted with PREAUTH, so the connection "
                                      "cannot be secured with STARTTLS"));
    StartTls();
  }
  Capabilities();
  if (greeting.Status != "PREAUTH")
    Login();
}

QByteArrayList TImapClient::Capabilities() {
  QByteArrayList names;
  ReadTagged(
      SendCommand("CAPABILITY"),
      [&](const TImapResponse &r) {
        if (r.Name != "CAPABILITY")
          return;
        for (const TImapValue &value : r.Data)
          if (value.Kind == TImapValue::ikAtom)
            names << value.Text.toUpper();
      },
      SmallReply);
  return names;
}

// What the server said before TLS is forgotten: CAPABILITY is asked again after.
void TImapClient::StartTls() {
  if (!Capabilities().contains("STARTTLS"))
    throw TMailError(QStringLiteral("The IMAP server does not offer STARTTLS: the connection "
                                    "cannot be secured, so the login was not sent"));
  const TImapResponse reply = ReadTagged(SendCommand("STARTTLS"), {}, SmallReply);
  if (reply.Status != "OK")
    throw TMailError(QStringLiteral("The IMAP server refused STARTTLS: ") +
                     ReplyText(reply.Status + ' ' + reply.Text));
  FStream.UpgradeToTls();
}

// LOGIN with both values as quoted strings where they fit, else as literals,
// each announced and sent only after the server's continuation request.
void TImapClient::Login() {
  const QByteArray tag = NextTag();
  ++MailStats().CommandsSent;
  QByteArray pending = tag + " LOGIN";
  for (const QString &value : {FAccount.LoginName, FAccount.Password}) {
    const QByteArray bytes = value.toUtf8();
    pending += ' ';
    if (const auto quoted = ImapQuoted(bytes)) {
      pending += *quoted;
      continue;
    }
    FStream.Write(pending + '{' + QByteArray::number(bytes.size()) + "}\r\n");
    FStream.BeginReply(Timeouts().ReplyMs);
    for (;;) {
      const TImapResponse response = ReadResponse(SmallReply.Response);
      if (response.Tag == "+")
        break;
      if (response.Tag == tag)
        throw TMailError(ReplyText(response.Status + ' ' + response.Text, Secrets()));
    }
    pending = bytes;
  }
  FStream.Write(pending + "\r\n");
  const TImapResponse reply = ReadTagged(tag, {}, SmallReply);
  if (reply.Status != "OK")
    throw TMailError(ReplyText(reply.Status + ' ' + reply.Text, Secrets()));
}

QByteArray TImapClient::SendCommand(const QByteArray &command) {
  const QByteArray tag = NextTag();
  ++MailStats().CommandsSent;
  FStream.Write(tag + ' ' + command + "\r\n");
  return tag;
}

[[noreturn]] void TImapClient::ProtocolError(const QString &what) {
  FStream.MarkBroken();
  throw TMailError(QStringLiteral("Protocol error: ") + what);
}

TImapResponse TImapClient::ReadResponse(qint64 maxSize) {
  QByteArray line = FStream.ReadLine();
  FLastResponseSize = line.size();
  QByteArray raw = line;
  if (MayCarryLiterals(line)) {
    qint64 size;
    while ((size = TrailingLiteralSize(line)) >= 0) {
      if (size > MaxImapLiteral)
        ProtocolError(QStringLiteral("IMAP literal larger than 256 MiB"));
      // Judged on the announced sizes, before any of the data is read.
      if (raw.size() + 2 + size > maxSize)
        ProtocolError(QStringLiteral("IMAP response larger than %1 bytes").arg(maxSize));
      raw += "\r\n";
      raw += FStream.ReadExact(size);
      line = FStream.ReadLine();
      if (raw.size() + line.size() > maxSize)
        ProtocolError(QStringLiteral("IMAP response larger than %1 bytes").arg(maxSize));
      raw += line;
    }
  }
  FLastResponseSize = raw.size();
  try {
    return ParseImapResponse(raw);
  } catch (const TMailError &) {
    FStream.MarkBroken();
    throw;
  }
}

TImapResponse TImapClient::ReadTagged(const QByteArray &tag,
                                      const std::function<void(const TImapResponse &)> &onUntagged,
                                      const TImapBounds &bounds) {
  FStream.BeginReply(Timeouts().ReplyMs, bounds.Bulk);
  qint64 untagged = 0;
  for (;;) {
    TImapResponse response;
    try {
      response = ReadResponse(bounds.Response);
      if (response.Tag != tag && (untagged += FLastResponseSize) > bounds.Untagged)
        ProtocolError(
            QStringLiteral("more than %1 bytes of untagged IMAP data").arg(bounds.Untagged));
    } catch (const TMailError &) {
      if (FBye.isEmpty())
        throw;
      throw TMailError(QStringLiteral("The IMAP server ended the connection: ") +
                       ReplyText(FBye, Secrets()));
    }
    if (response.Tag == tag)
      return response;
    if (response.Tag == "*") {
      if (response.Status == "BYE")
        FBye = "BYE " + response.Text;
      else if (onUntagged)
        onUntagged(response);
      continue;
    }
    if (response.Tag == "+") {
      // Nothing of ours waits for a continuation here: out of step.
      FStream.MarkBroken();
      throw TMailError(QStringLiteral("Protocol error: unexpected IMAP continuation request"));
    }
    // A tagged reply to another command: ignore it.
  }
}

bool TImapClient::Select(const QString &mailbox, qint64 &exists) {
  CheckCommandValue(mailbox, QStringLiteral("mailbox name"));
  const auto quoted = ImapQuoted(mailbox.toUtf8());
  if (!quoted)
    throw TMailError(QStringLiteral("The mailbox name must be 7-bit text"));
  exists = 0;
  const TImapResponse reply = ReadTagged(
      SendCommand("SELECT " + *quoted),
      [&](const TImapResponse &r) {
        if (r.Name == "EXISTS" && r.Number >= 0)
          exists = r.Number;
      },
      SmallReply);
  return reply.Status == "OK";
}

QByteArray TImapClient::SendFetch(qint64 number, const QByteArray &items) {
  return SendCommand("FETCH " + QByteArray::number(number) + " (" + items + ")");
}

TImapFetch TImapClient::ReadFetch(const QByteArray &tag, qint64 number,
                                  const QByteArray &dataItem) {
  TImapFetch fetch;
  TImapBounds bounds;
  bounds.Bulk = dataItem == "BODY[]";
  const TImapResponse reply = ReadTagged(
      tag,
      [&](const TImapResponse &r) {
        // Unsolicited FETCH data for other messages can arrive at any time.
        if (r.Name != "FETCH" || r.Number != number)
          return;
        if (const TImapValue *flags = FetchItem(r, "FLAGS");
            flags && flags->Kind == TImapValue::ikList)
          for (const TImapValue &flag : flags->Items)
            fetch.Flags << flag.Text;
        if (const TImapValue *uid = FetchItem(r, "UID"); uid && uid->Kind == TImapValue::ikAtom)
          fetch.Uid = QString::fromLatin1(uid->Text);
        if (!dataItem.isEmpty())
          if (const TImapValue *data = FetchItem(r, dataItem);
              data && data->Kind == TImapValue::ikString)
            fetch.Data = data->Text;
      },
      bounds);
  fetch.Ok = reply.Status == "OK";
  return fetch;
}

TImapFetch TImapClient::FetchFlags(qint64 number) {
  return ReadFetch(SendFetch(number, "FLAGS"), number, {});
}

TImapFetch TImapClient::FetchHeader(qint64 number) {
  return ReadFetch(SendFetch(number, "RFC822.HEADER"), number, "RFC822.HEADER");
}

TImapFetch TImapClient::FetchWhole(qint64 number) {
  return ReadFetch(SendFetch(number, "BODY.PEEK[]"), number, "BODY[]");
}

QByteArray TImapClient::SendStore(qint64 number, const QByteArrayList &flags) {
  return SendCommand("STORE " + QByteArray::number(number) + " FLAGS.SILENT " +
                     StoreFlagList(flags));
}

void TImapClient::StoreFlags(qint64 number, const QByteArrayList &flags) {
  ReadTagged(SendStore(number, flags), {}, SmallReply);
}

void TImapClient::Logout() {
  try {
    if (FStream.IsOpen())
      ReadTagged(SendCommand("LOGOUT"), {}, SmallReply);
  } catch (const TMailError &) {
    // Ending the conversation: the server going away now changes nothing.
  }
  FStream.Close();
}
