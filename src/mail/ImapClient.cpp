/*
 * Runs one IMAP session over FStream. Connect reads the greeting, upgrades with STARTTLS when the
 * account asks for it, asks CAPABILITY and logs in unless the server said PREAUTH. Each command
 * gets a fresh tag from SendCommand, and ReadTagged reads responses through ReadResponse until
 * that tag comes back. A FETCH is first registered in FPending under its message number, so that
 * ReadResponse can stream the body literal into the entry's builder and TakeFetchData can take
 * FLAGS and UID. ReadFetch then removes the entry and finishes the message; FPendingWhole counts
 * pending whole-message fetches. Protocol and parse failures mark the stream broken before they
 * raise.
 */
#include "mail/ImapClient.h"

#include "core/Error.h"
#include "mail/MailMessage.h"
#include "mail/MailStats.h"

#include <cstring>

namespace {

// A keyword we can write back: an atom (RFC 3501 flag-keyword).
bool IsKeyword(const QByteArray &flag) {
  // Empty text and system flags (leading backslash) are never keywords, so StoreFlagList never
  // writes them back.
  if (flag.isEmpty() || flag.startsWith('\\'))
    return false;
  for (const char c : flag) {
    const auto byte = static_cast<unsigned char>(c);
    // A NUL byte is caught by the first test, before strchr would match the terminator of its set;
    // e.g. "$Junk" passes, while "a b" or "x]" fail.
    if (byte <= ' ' || byte >= 0x7f || std::strchr("(){%*\"\\]", c))
      return false;
  }
  return true;
}

} // namespace

QByteArray StoreFlagList(const QByteArrayList &flags) {
  // Standard flags come out in this fixed order and spelling, whatever their case on input:
  // {"\\seen", "\\FLAGGED", "$Work"} gives "(\Flagged \Seen $Work)", and an empty list gives "()".
  static const QByteArrayList order = {"\\Answered", "\\Flagged", "\\Deleted", "\\Draft", "\\Seen"};
  QByteArrayList present;
  for (const QByteArray &name : order)
    for (const QByteArray &flag : flags)
      if (flag.compare(name, Qt::CaseInsensitive) == 0) {
        present << name;
        // Stops at the first match, so a standard flag listed twice in flags is still written
        // once.
        break;
      }
  // STORE FLAGS replaces the whole set: keywords the server sent go back too,
  // in its order (\Recent and other system flags cannot be set).
  for (const QByteArray &flag : flags)
    if (IsKeyword(flag) && !present.contains(flag))
      present << flag;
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

// One entry per message number with a FETCH in flight. Taken is set by ReadResponse, Got by
// TakeFetchData, and Result gathers FLAGS and UID.
struct TImapClient::TPendingFetch {
  TFetchSection Section = fsNone;
  std::unique_ptr<TMessageBuilder> Builder;
  bool Taken = false; // its literal went into Builder
  bool Got = false;   // the section came
  TImapFetch Result;
};

TImapClient::TImapClient(TCheckContext &context, const TAccountItemData &account)
    : FContext(context), FAccount(account) {}

TImapClient::~TImapClient() = default;

QByteArray TImapClient::NextTag() {
  // The counter is incremented first, so the tags run A1, A2, and so on.
  return "A" + QByteArray::number(++FTagCounter);
}

void TImapClient::Connect() {
  // Both values are checked before any connection is opened.
  CheckCommandValue(FAccount.LoginName, QStringLiteral("login name"));
  CheckCommandValue(FAccount.Password, QStringLiteral("password"));
  FStream.Open(TStreamSettings::For(FAccount, FAccount.Port, Timeouts(), FContext));

  FStream.BeginReply(Timeouts().ReplyMs);
  const TImapResponse greeting = ReadResponse(SmallReply.Response);
  // Only an untagged OK or PREAUTH greeting is accepted.
  if (greeting.Tag != "*" || (greeting.Status != "OK" && greeting.Status != "PREAUTH"))
    throw TMailError(QStringLiteral("The IMAP server refused the connection: ") +
                     ReplyText(greeting.Status + ' ' + greeting.Text, Secrets()));
  if (FAccount.Security == asSTARTTLS) {
    // A session that starts authenticated cannot be upgraded; taking it would
    // let anyone on the path keep the connection in plain text.
    if (greeting.Status == "PREAUTH")
      throw TMailError(QStringLiteral("The IMAP server greeted with PREAUTH, so the connection "
                                      "cannot be secured with STARTTLS"));
    StartTls();
  }
  Capabilities();
  // PREAUTH means the session is already authenticated, so LOGIN is skipped.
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
                     ReplyText(reply.Status + ' ' + reply.Text, Secrets()));
  // The upgrade happens only after the tagged OK, and Connect asks CAPABILITY again afterwards.
  FStream.UpgradeToTls();
}

// LOGIN with both values as quoted strings where they fit, else as literals,
// each announced and sent only after the server's continuation request.
void TImapClient::Login() {
  const QByteArray tag = NextTag();
  // Tag and counter are handled here rather than by SendCommand because the command may go out in
  // several writes.
  ++FContext.Stats.CommandsSent;
  QByteArray pending = tag + " LOGIN";
  // The second value is appended after the first, on the same line or after its literal bytes.
  // E.g. the 8-character password "pässword" is 9 UTF-8 bytes, so the line so far goes out ending
  // " {9}", then the raw bytes follow after "+".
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
      // Untagged responses received while waiting for the continuation are skipped.
      if (response.Tag == "+")
        break;
      if (response.Tag == tag)
        throw TMailError(ReplyText(response.Status + ' ' + response.Text, Secrets()));
    }
    pending = bytes;
  }
  FStream.Write(pending + "\r\n");
  const TImapResponse reply = ReadTagged(tag, {}, SmallReply);
  if (reply.Status != "OK") {
    const QString text = ReplyText(reply.Status + ' ' + reply.Text, Secrets());
    // The text goes in twice so that callers can tell a login failure (mkLogin) from other errors.
    throw TMailError(text, mkLogin, text);
  }
}

QByteArray TImapClient::SendCommand(const QByteArray &command) {
  const QByteArray tag = NextTag();
  ++FContext.Stats.CommandsSent;
  FStream.Write(tag + ' ' + command + "\r\n");
  return tag;
}

[[noreturn]] void TImapClient::ProtocolError(const QString &what) {
  // Called when the reply can no longer be followed; marking the stream broken keeps later
  // commands off it.
  FStream.MarkBroken();
  throw TMailError(QStringLiteral("Protocol error: ") + what);
}

namespace {

QByteArray SectionName(TFetchSection section) {
  // Names the section as it comes back in the response: BODY.PEEK[] is answered as BODY[]. fsNone
  // gives an empty name, which LiteralFollows never matches.
  return section == fsHeader  ? QByteArray("RFC822.HEADER")
         : section == fsWhole ? QByteArray("BODY[]")
                              : QByteArray();
}

// n of a response that starts "* n FETCH ", else -1.
qint64 FetchNumber(const QByteArray &raw) {
  if (!raw.startsWith("* "))
    return -1;
  qsizetype pos = 2;
  qint64 number = 0;
  // Reading stops at pos 20, so at most 18 digits, which cannot overflow qint64. E.g. "* 12 FETCH
  // (" gives 12 and "* 12 EXISTS" gives -1.
  while (pos < raw.size() && raw[pos] >= '0' && raw[pos] <= '9' && pos < 20)
    number = number * 10 + (raw[pos++] - '0');
  // The length test keeps the 7-byte view inside raw.
  if (pos == 2 || raw.size() < pos + 7 ||
      QByteArrayView(raw.constData() + pos, 7).compare(" FETCH ", Qt::CaseInsensitive) != 0)
    return -1;
  return number;
}

// True when the literal announced at the end of raw follows item.
bool LiteralFollows(const QByteArray &raw, const QByteArray &item) {
  qsizetype end = raw.lastIndexOf('{');
  // Skips the spaces before the brace; e.g. "... BODY[] {120}" leaves end just past "]", and start
  // at "B".
  while (end > 0 && raw[end - 1] == ' ')
    --end;
  const qsizetype start = end - item.size();
  // A missing brace makes start negative. The name must begin right after a space or '(', so a
  // longer item that merely ends in the same text does not match.
  if (start <= 0 || (raw[start - 1] != ' ' && raw[start - 1] != '('))
    return false;
  return QByteArrayView(raw.constData() + start, item.size()).compare(item, Qt::CaseInsensitive) ==
         0;
}

} // namespace

TImapResponse TImapClient::ReadResponse(qint64 maxSize) {
  QByteArray raw = FStream.ReadLine();
  if (MayCarryLiterals(raw)) {
    qint64 size;
    qsizetype lineStart = 0;
    // Only the part after lineStart is examined, so bytes inside a literal that happen to end in
    // "{n}" are never taken for a new announcement.
    while ((size = TrailingLiteralSize(raw.sliced(lineStart))) >= 0) {
      if (size > MaxImapLiteral)
        ProtocolError(QStringLiteral("IMAP literal larger than 256 MiB"));
      TPendingFetch *pending = nullptr;
      // Only a literal announced right after the pending section name is streamed. Any other
      // literal is read into raw.
      if (!FPending.empty())
        if (const auto it = FPending.find(FetchNumber(raw));
            it != FPending.end() && it->second.Builder && !it->second.Taken &&
            LiteralFollows(raw, SectionName(it->second.Section)))
          pending = &it->second;
      if (pending) {
        if (pending->Section == fsHeader && size > MaxHeaderBytes)
          ProtocolError(
              QStringLiteral("a message header larger than %1 MiB").arg(MaxHeaderBytes >> 20));
        // The data goes into the message as it arrives; the response keeps NIL.
        raw.truncate(raw.lastIndexOf('{'));
        raw += "NIL";
        try {
          FStream.ReadExactTo(size, [&](const char *data, qsizetype length) {
            pending->Builder->Append(data, length);
          });
        } catch (const TMailError &) {
          // After a partly read literal the stream position is unknown, so it cannot be used
          // again.
          FStream.MarkBroken();
          throw;
        }
        pending->Taken = true;
      } else {
        // Judged on the announced sizes, before any of the data is read.
        if (raw.size() + 2 + size > maxSize)
          ProtocolError(QStringLiteral("IMAP response larger than %1 bytes").arg(maxSize));
        raw += "\r\n";
        FStream.ReadExactTo(size,
                            [&](const char *data, qsizetype length) { raw.append(data, length); });
      }
      lineStart = raw.size();
      const QByteArrayView line = FStream.ReadLineView();
      // Streamed literal bytes are not in raw, so only the lines count here.
      if (raw.size() + line.size() > maxSize)
        ProtocolError(QStringLiteral("IMAP response larger than %1 bytes").arg(maxSize));
      raw += line;
    }
  }
  // ReadTagged adds this up for its untagged total.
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
  // One deadline covers the whole reply, and bounds.Bulk widens it for whole messages.
  FStream.BeginReply(Timeouts().ReplyMs, bounds.Bulk);
  qint64 untagged = 0;
  for (;;) {
    TImapResponse response;
    try {
      response = ReadResponse(bounds.Response);
      // Every response except the awaited tagged reply counts toward bounds.Untagged.
      if (response.Tag != tag && (untagged += FLastResponseSize) > bounds.Untagged)
        ProtocolError(
            QStringLiteral("more than %1 bytes of untagged IMAP data").arg(bounds.Untagged));
    } catch (const TMailError &) {
      // After a BYE, a failing read is reported with the server's own parting text.
      if (FBye.isEmpty())
        throw;
      throw TMailError(QStringLiteral("The IMAP server ended the connection: ") +
                       ReplyText(FBye, Secrets()));
    }
    if (response.Tag == tag)
      return response;
    if (response.Tag == "*") {
      if (response.Status == "BYE") {
        // The BYE is kept and reading goes on, since the tagged reply or the end of the connection
        // still follows.
        FBye = "BYE " + response.Text;
        continue;
      }
      // FETCH data goes to its pending entry before onUntagged sees the response.
      if (response.Name == "FETCH" && !FPending.empty())
        if (const auto it = FPending.find(response.Number); it != FPending.end())
          TakeFetchData(response, it->second);
      if (onUntagged)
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
  // Reset first, so a server that sends no EXISTS leaves 0; with several, the last one wins.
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

void TImapClient::TakeFetchData(const TImapResponse &response, TPendingFetch &pending) {
  if (const TImapValue *flags = FetchItem(response, "FLAGS");
      flags && flags->Kind == TImapValue::ikList) {
    // Replaced, not merged, so the last FLAGS of the reply wins.
    pending.Result.Flags.clear();
    for (const TImapValue &flag : flags->Items)
      pending.Result.Flags << flag.Text;
  }
  if (const TImapValue *uid = FetchItem(response, "UID"); uid && uid->Kind == TImapValue::ikAtom)
    pending.Result.Uid = QString::fromLatin1(uid->Text);
  // Without a section, or once the section has come, only FLAGS and UID are taken.
  if (pending.Section == fsNone || pending.Got)
    return;
  if (pending.Taken) {
    pending.Got = true;
  } else if (const TImapValue *data = FetchItem(response, SectionName(pending.Section));
             data && data->Kind == TImapValue::ikString) {
    // Sent as a quoted string: small by nature.
    pending.Got = true;
    pending.Builder->Append(data->Text.constData(), data->Text.size());
  }
}

QByteArray TImapClient::SendFetch(qint64 number, const QByteArray &items, TFetchSection section) {
  // operator[] creates the entry when it is missing. Repeating a number replaces the earlier
  // entry, and FPendingWhole is corrected first so it still matches the entries.
  TPendingFetch &pending = FPending[number];
  if (pending.Section == fsWhole)
    --FPendingWhole;
  pending = TPendingFetch();
  if (section == fsWhole)
    ++FPendingWhole;
  pending.Section = section;
  if (section != fsNone)
    pending.Builder =
        std::make_unique<TMessageBuilder>(section == fsHeader, &FContext.Stats.ParseNs);
  return SendCommand("FETCH " + QByteArray::number(number) + " (" + items + ")");
}

TImapFetch TImapClient::ReadFetch(const QByteArray &tag, qint64 number) {
  // Whole messages may arrive with this reply (pipelined ones too): they get
  // the deadline allowance for the data that actually comes.
  TImapBounds bounds;
  // True while any whole fetch is pending, including pipelined ones for other numbers.
  bounds.Bulk = FPendingWhole > 0;
  const TImapResponse reply = ReadTagged(tag, {}, bounds);
  TImapFetch fetch;
  // The entry is removed even on a NO reply, and a message is built only when its section came.
  if (auto node = FPending.extract(number)) {
    TPendingFetch &pending = node.mapped();
    if (pending.Section == fsWhole)
      --FPendingWhole;
    fetch = std::move(pending.Result);
    if (pending.Got)
      fetch.Message = pending.Builder->Finish();
  }
  // Ok reflects only the tagged status; Flags, Uid and the message may be empty even when it is
  // OK.
  fetch.Ok = reply.Status == "OK";
  return fetch;
}

TImapFetch TImapClient::FetchFlags(qint64 number) {
  return ReadFetch(SendFetch(number, "FLAGS"), number);
}

TImapFetch TImapClient::FetchHeader(qint64 number) {
  return ReadFetch(SendFetch(number, "RFC822.HEADER", fsHeader), number);
}

TImapFetch TImapClient::FetchWhole(qint64 number) {
  return ReadFetch(SendFetch(number, "BODY.PEEK[]", fsWhole), number);
}

QByteArray TImapClient::SendStore(qint64 number, const QByteArrayList &flags) {
  // FLAGS replaces the message's whole flag set, and SILENT asks the server not to answer with
  // FETCH data.
  return SendCommand("STORE " + QByteArray::number(number) + " FLAGS.SILENT " +
                     StoreFlagList(flags));
}

void TImapClient::StoreFlags(qint64 number, const QByteArrayList &flags) {
  ReadTagged(SendStore(number, flags), {}, SmallReply);
}

void TImapClient::Logout() {
  try {
    // LOGOUT is sent only on an open stream, and any error from it is swallowed.
    if (FStream.IsOpen())
      ReadTagged(SendCommand("LOGOUT"), {}, SmallReply);
  } catch (const TMailError &) {
    // Ending the conversation: the server going away now changes nothing.
  }
  // Runs on every path, so the stream is always closed.
  FStream.Close();
}
