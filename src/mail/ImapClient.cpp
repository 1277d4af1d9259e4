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

TImapClient::TImapClient(const TAccountItemData &account) : FAccount(account) {}

QByteArray TImapClient::NextTag() {
  return "A" + QByteArray::number(++FTagCounter);
}

void TImapClient::Connect() {
  CheckCommandValue(FAccount.LoginName, QStringLiteral("login name"));
  CheckCommandValue(FAccount.Password, QStringLiteral("password"));
  FStream.Open(TStreamSettings::For(FAccount, FAccount.Port, ConnectTimeoutMs, ReadTimeoutMs));

  const TImapResponse greeting = ReadResponse();
  if (greeting.Tag != "*" || (greeting.Status != "OK" && greeting.Status != "PREAUTH"))
    throw TMailError(QStringLiteral("The IMAP server refused the connection: ") +
                     ReplyText(greeting.Status + ' ' + greeting.Text));
  ReadTagged(SendCommand("CAPABILITY"));
  if (greeting.Status != "PREAUTH")
    Login();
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
    for (;;) {
      const TImapResponse response = ReadResponse();
      if (response.Tag == "+")
        break;
      if (response.Tag == tag)
        throw TMailError(ReplyText(response.Status + ' ' + response.Text, Secrets()));
    }
    pending = bytes;
  }
  FStream.Write(pending + "\r\n");
  const TImapResponse reply = ReadTagged(tag);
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

TImapResponse TImapClient::ReadResponse() {
  QByteArray line = FStream.ReadLine();
  QByteArray raw = line;
  if (MayCarryLiterals(line)) {
    qint64 size;
    while ((size = TrailingLiteralSize(line)) >= 0) {
      if (size > MaxImapLiteral)
        ProtocolError(QStringLiteral("IMAP literal larger than 256 MiB"));
      // Judged on the announced sizes, before any of the data is read.
      if (raw.size() + 2 + size > MaxImapResponse)
        ProtocolError(QStringLiteral("IMAP response larger than 257 MiB"));
      raw += "\r\n";
      raw += FStream.ReadExact(size);
      line = FStream.ReadLine();
      if (raw.size() + line.size() > MaxImapResponse)
        ProtocolError(QStringLiteral("IMAP response larger than 257 MiB"));
      raw += line;
    }
  }
  try {
    return ParseImapResponse(raw);
  } catch (const TMailError &) {
    FStream.MarkBroken();
    throw;
  }
}

TImapResponse
TImapClient::ReadTagged(const QByteArray &tag,
                        const std::function<void(const TImapResponse &)> &onUntagged) {
  for (;;) {
    TImapResponse response;
    try {
      response = ReadResponse();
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
  const TImapResponse reply =
      ReadTagged(SendCommand("SELECT " + *quoted), [&](const TImapResponse &r) {
        if (r.Name == "EXISTS" && r.Number >= 0)
          exists = r.Number;
      });
  return reply.Status == "OK";
}

QByteArray TImapClient::SendFetch(qint64 number, const QByteArray &items) {
  return SendCommand("FETCH " + QByteArray::number(number) + " (" + items + ")");
}

TImapFetch TImapClient::ReadFetch(const QByteArray &tag, qint64 number,
                                  const QByteArray &dataItem) {
  TImapFetch fetch;
  const TImapResponse reply = ReadTagged(tag, [&](const TImapResponse &r) {
    // Unsolicited FETCH data for other messages can arrive at any time.
    if (r.Name != "FETCH" || r.Number != number)
      return;
    if (const TImapValue *flags = FetchItem(r, "FLAGS"); flags && flags->Kind == TImapValue::ikList)
      for (const TImapValue &flag : flags->Items)
        fetch.Flags << flag.Text;
    if (const TImapValue *uid = FetchItem(r, "UID"); uid && uid->Kind == TImapValue::ikAtom)
      fetch.Uid = QString::fromLatin1(uid->Text);
    if (!dataItem.isEmpty())
      if (const TImapValue *data = FetchItem(r, dataItem);
          data && data->Kind == TImapValue::ikString)
        fetch.Data = data->Text;
  });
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
  ReadTagged(SendStore(number, flags));
}

void TImapClient::Logout() {
  try {
    if (FStream.IsOpen())
      ReadTagged(SendCommand("LOGOUT"));
  } catch (const TMailError &) {
    // Ending the conversation: the server going away now changes nothing.
  }
  FStream.Close();
}
