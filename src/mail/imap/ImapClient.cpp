#include "mail/imap/ImapClient.h"

#include "core/Error.h"
#include "mail/auth/SaslOAuth.h"
#include "mail/message/MailMessage.h"
#include "mail/transport/CommandText.h"
#include "mail/transport/MailStats.h"

#include <algorithm>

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

struct TImapClient::TPendingFetch {
  TFetchSection Section = fsNone;
  std::unique_ptr<TMessageBuilder> Builder;
  bool Taken = false; // its literal went into Builder
  bool Got = false;   // the section came
  TImapFetch Result;
};

TImapClient::TImapClient(TConnectionEnv &context, const TAccountItemData &account)
    : FContext(context), FAccount(account) {}

TImapClient::~TImapClient() = default;

QByteArray TImapClient::NextTag() {
  QByteArray tag;
  tag.reserve(12);
  tag += 'A';
  AppendDecimal(tag, ++FTagCounter);
  return tag;
}

void TImapClient::Connect() {
  CheckCommandValue(FAccount.LoginName, QStringLiteral("login name"));
  if (FAccount.SignInMethod != smOAuth2)
    CheckCommandValue(FAccount.Password, QStringLiteral("password"));
  FStream.Open(TStreamSettings::For(FAccount, FAccount.Port, Timeouts(), FContext));

  FStream.BeginReply(Timeouts().ReplyMs);
  const TImapResponse greeting = ReadResponse(SmallReply.Response);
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
  AskCapabilities();
  if (greeting.Status != "PREAUTH")
    Login();
}

namespace {

// The words of "[CAPABILITY a b c] text", upper case, or nothing.
std::optional<QByteArrayList> CapabilityCode(const QByteArray &text) {
  static const QByteArray code = "[CAPABILITY ";
  if (!text.startsWith(code))
    return std::nullopt;
  const qsizetype end = text.indexOf(']');
  if (end < 0)
    return std::nullopt;
  QByteArrayList names;
  for (const QByteArray &word : text.sliced(code.size(), end - code.size()).split(' '))
    if (!word.isEmpty())
      names << word.toUpper();
  return names;
}

} // namespace

QByteArrayList TImapClient::AskCapabilities() {
  FCapabilities.clear();
  ReadTagged(
      SendCommand("CAPABILITY"),
      [&](const TImapResponse &r) {
        if (r.Name != "CAPABILITY")
          return;
        for (const TImapValue &value : r.Data)
          if (value.Kind == TImapValue::ikAtom)
            FCapabilities << value.Text.toUpper();
      },
      SmallReply);
  return FCapabilities;
}

// What the server said before TLS is forgotten: CAPABILITY is asked again after.
void TImapClient::StartTls() {
  if (!AskCapabilities().contains("STARTTLS"))
    throw TMailError(QStringLiteral("The IMAP server does not offer STARTTLS: the connection "
                                    "cannot be secured, so the login was not sent"));
  const TImapResponse reply = ReadTagged(SendCommand("STARTTLS"), {}, SmallReply);
  if (reply.Status != "OK")
    throw TMailError(QStringLiteral("The IMAP server refused STARTTLS: ") +
                     ReplyText(reply.Status + ' ' + reply.Text, Secrets()));
  FStream.UpgradeToTls();
}

// LOGIN with both values as quoted strings where they fit, else as literals,
// each announced and sent only after the server's continuation request.
void TImapClient::Login() {
  if (FAccount.SignInMethod == smOAuth2) {
    AuthenticateOAuth();
    return;
  }
  const QByteArray tag = NextTag();
  ++FContext.Stats.CommandsSent;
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
  FOutstanding.insert(tag);
  // Servers name what they offer once logged in (CONDSTORE, ESEARCH ...)
  // with the reply, or in an untagged CAPABILITY before it.
  const TImapResponse reply = ReadTagged(
      tag,
      [&](const TImapResponse &r) {
        if (r.Name != "CAPABILITY")
          return;
        FCapabilities.clear();
        TakeCapabilities(nullptr, r.Data);
      },
      SmallReply);
  if (reply.Status != "OK") {
    const QString text = ReplyText(reply.Status + ' ' + reply.Text, Secrets());
    throw TMailError(text, mkLogin, text);
  }
  if (auto names = CapabilityCode(reply.Text))
    FCapabilities = std::move(*names);
}

void TImapClient::AuthenticateOAuth() {
  SignInWithToken(FContext, FAccount, FAccount.Port,
                  [this](const TSaslOAuth &sasl) { AuthenticateOAuth(sasl); });
}

void TImapClient::AuthenticateOAuth(const TSaslOAuth &sasl) {
  // Every token tried stays masked: a refusal may echo the first.
  FTokenForms += sasl.SecretForms();
  if (!Offers("AUTH=" + sasl.Mechanism()))
    throw TMailError(QStringLiteral("The IMAP server does not offer sign-in with %1")
                         .arg(QString::fromLatin1(sasl.Mechanism())));
  const QByteArray tag = NextTag();
  ++FContext.Stats.CommandsSent;
  const QByteArray response = sasl.InitialResponse().toBase64();
  const bool initial = Offers("SASL-IR");
  FStream.Write(tag + " AUTHENTICATE " + sasl.Mechanism() +
                (initial ? ' ' + response : QByteArray()) + "\r\n");
  bool responseSent = initial;
  QString challenge;
  FStream.BeginReply(Timeouts().ReplyMs);
  TImapResponse reply;
  for (;;) {
    reply = ReadResponse(SmallReply.Response);
    if (reply.Tag == tag)
      break;
    if (reply.Tag == "+") {
      // The first continuation asks for the response; one after it is the
      // server's error challenge, which must be answered before it refuses.
      if (!responseSent) {
        FStream.Write(response + "\r\n");
        responseSent = true;
      } else {
        challenge = OAuthChallengeText(reply.Text);
        FStream.Write(sasl.ErrorAnswer() + "\r\n");
      }
      continue;
    }
    if (reply.Tag == "*" && reply.Name == "CAPABILITY") {
      FCapabilities.clear();
      TakeCapabilities(nullptr, reply.Data);
    }
  }
  if (reply.Status != "OK") {
    // [UNAVAILABLE]: the server could not ask whether the token is good.
    const bool temporary = reply.Text.startsWith("[UNAVAILABLE]");
    FailOAuthLogin(FContext, FAccount, temporary, challenge,
                   ReplyText(reply.Status + ' ' + reply.Text, Secrets()));
  }
  if (auto names = CapabilityCode(reply.Text))
    FCapabilities = std::move(*names);
}

void TImapClient::TakeCapabilities(const TImapValue *first, const std::vector<TImapValue> &data) {
  if (first && first->Kind == TImapValue::ikAtom)
    FCapabilities << first->Text.toUpper();
  for (const TImapValue &value : data)
    if (value.Kind == TImapValue::ikAtom)
      FCapabilities << value.Text.toUpper();
}

// Every command line but LOGIN's is built here: "<tag> " in the reused
// line buffer, the command after it, then EndCommand.
QByteArray TImapClient::BeginCommand() {
  QByteArray tag = NextTag();
  FLine.resize(0);
  FLine += tag;
  FLine += ' ';
  return tag;
}

// The one place where a command's bytes are written: the line with its line
// end, straight into the stream's queue in one piece.
void TImapClient::EndCommand(const QByteArray &tag) {
  FLine += "\r\n";
  ++FContext.Stats.CommandsSent;
  FStream.Write(FLine.constData(), FLine.size());
  FOutstanding.insert(tag);
}

QByteArray TImapClient::SendCommand(const QByteArray &command) {
  QByteArray tag = BeginCommand();
  FLine += command;
  EndCommand(tag);
  return tag;
}

[[noreturn]] void TImapClient::ProtocolError(const QString &what) {
  FStream.MarkBroken();
  throw TMailError(QStringLiteral("Protocol error: ") + what);
}

namespace {

// Literals outside a fetched section larger than this are not kept.
constexpr qint64 MaxKeptLiteral = qint64(64) << 10;

QByteArray SectionName(TFetchSection section) {
  return section == fsHeader  ? QByteArray("BODY[HEADER]")
         : section == fsWhole ? QByteArray("BODY[]")
                              : QByteArray();
}

// n of a response that starts "* n FETCH ", else -1.
qint64 FetchNumber(const QByteArray &raw) {
  if (!raw.startsWith("* "))
    return -1;
  qsizetype pos = 2;
  qint64 number = 0;
  while (pos < raw.size() && raw[pos] >= '0' && raw[pos] <= '9' && pos < 20)
    number = number * 10 + (raw[pos++] - '0');
  if (pos == 2 || raw.size() < pos + 7 ||
      QByteArrayView(raw.constData() + pos, 7).compare(" FETCH ", Qt::CaseInsensitive) != 0)
    return -1;
  return number;
}

// u of a FETCH response whose data so far holds "UID u", else -1.
qint64 FetchUid(const QByteArray &raw) {
  if (FetchNumber(raw) < 0)
    return -1;
  const qsizetype open = raw.indexOf('(');
  if (open < 0)
    return -1;
  qsizetype pos = open + 1;
  for (;;) {
    const qsizetype at = raw.indexOf("UID ", pos);
    if (at < 0)
      return -1;
    if (raw[at - 1] == ' ' || raw[at - 1] == '(') {
      qsizetype p = at + 4;
      qint64 uid = 0;
      while (p < raw.size() && raw[p] >= '0' && raw[p] <= '9' && p < at + 24)
        uid = uid * 10 + (raw[p++] - '0');
      return p > at + 4 ? uid : -1;
    }
    pos = at + 4;
  }
}

// The key a FETCH response is waited for by: its UID, or its number.
qint64 FetchKey(const TImapResponse &response, bool byUid) {
  if (!byUid)
    return response.Number;
  const TImapValue *uid = FetchItem(response, "UID");
  bool ok = false;
  const qint64 value = uid && uid->Kind == TImapValue::ikAtom ? uid->Text.toLongLong(&ok) : -1;
  return ok ? value : -1;
}

// True when the literal announced at the end of raw follows item.
bool LiteralFollows(const QByteArray &raw, const QByteArray &item) {
  qsizetype end = raw.lastIndexOf('{');
  while (end > 0 && raw[end - 1] == ' ')
    --end;
  const qsizetype start = end - item.size();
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
    qint64 announced = 0; // bytes of literals streamed past
    qsizetype lineStart = 0;
    while ((size = TrailingLiteralSize(raw.sliced(lineStart))) >= 0) {
      if (size > MaxImapLiteral)
        ProtocolError(QStringLiteral("IMAP literal larger than 256 MiB"));
      TPendingFetch *pending = nullptr;
      if (!FPending.empty())
        if (const auto it = FPending.find(FPendingByUid ? FetchUid(raw) : FetchNumber(raw));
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
          FStream.MarkBroken();
          throw;
        }
        pending->Taken = true;
      } else {
        // Judged on the announced sizes, before any of the data is read.
        if (announced + raw.size() + 2 + size > maxSize)
          ProtocolError(QStringLiteral("IMAP response larger than %1 bytes").arg(maxSize));
        if (size > MaxKeptLiteral) {
          // Nothing we asked for comes this large outside a fetched
          // section: it streams past and reads as NIL.
          raw.truncate(raw.lastIndexOf('{'));
          raw += "NIL";
          announced += size;
          FStream.ReadExactTo(size, [](const char *, qsizetype) {});
        } else {
          raw += "\r\n";
          FStream.ReadExactTo(
              size, [&](const char *data, qsizetype length) { raw.append(data, length); });
        }
      }
      lineStart = raw.size();
      const QByteArrayView line = FStream.ReadLineView();
      if (announced + raw.size() + line.size() > maxSize)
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
  if (const auto early = FEarly.find(tag); early != FEarly.end()) {
    TImapResponse response = std::move(early->second);
    FEarly.erase(early);
    return response;
  }
  FStream.BeginReply(Timeouts().ReplyMs, bounds.Bulk);
  qint64 untagged = 0;
  for (;;) {
    TImapResponse response;
    try {
      if (FSearch && FStream.NextLineStartsWith("* SEARCH ")) {
        ReadSearchLine();
        continue;
      }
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
    if (response.Tag == tag) {
      FOutstanding.erase(tag);
      return response;
    }
    if (response.Tag == "*") {
      if (response.Status == "BYE") {
        FBye = "BYE " + response.Text;
        continue;
      }
      if (response.Name == "FETCH" && !FPending.empty())
        if (const auto it = FPending.find(FetchKey(response, FPendingByUid)); it != FPending.end())
          TakeFetchData(response, it->second);
      if (FObserver)
        FObserver(response);
      if (onUntagged)
        onUntagged(response);
      continue;
    }
    if (response.Tag == "+") {
      // Nothing of ours waits for a continuation here: out of step.
      FStream.MarkBroken();
      throw TMailError(QStringLiteral("Protocol error: unexpected IMAP continuation request"));
    }
    // A reply to another command of ours that is still waiting: kept for
    // when it is asked for. A tag we never sent (or already answered) is
    // out of step, and dropped.
    if (const auto it = FOutstanding.find(response.Tag); it != FOutstanding.end()) {
      FOutstanding.erase(it);
      FEarly.emplace(response.Tag, std::move(response));
    }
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

QByteArray TImapClient::SendSelect(const QString &mailbox, bool condStore) {
  CheckCommandValue(mailbox, QStringLiteral("mailbox name"));
  const auto quoted = ImapQuoted(mailbox.toUtf8());
  if (!quoted)
    throw TMailError(QStringLiteral("The mailbox name must be 7-bit text"));
  return SendCommand(condStore ? "SELECT " + *quoted + " (CONDSTORE)" : "SELECT " + *quoted);
}

namespace {

// n of "[NAME n] text" when text starts with that code, else 0.
qint64 CodeNumber(const QByteArray &text, const QByteArray &name) {
  if (text.size() < name.size() + 3 || text[0] != '[' ||
      QByteArrayView(text.constData() + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0 ||
      text[name.size() + 1] != ' ')
    return 0;
  const qsizetype start = name.size() + 2;
  const qsizetype end = text.indexOf(']', start);
  bool ok = false;
  const qint64 value = text.mid(start, end - start).toLongLong(&ok);
  return ok && value > 0 ? value : 0;
}

} // namespace

TImapMailboxState TImapClient::ReadSelect(const QByteArray &tag) {
  TImapMailboxState state;
  const TImapResponse reply = ReadTagged(
      tag,
      [&](const TImapResponse &r) {
        if (r.Name == "EXISTS" && r.Number >= 0)
          state.Exists = r.Number;
        else if (r.Status == "OK" && r.Text.startsWith('[')) {
          if (const qint64 v = CodeNumber(r.Text, "UIDVALIDITY"))
            state.UidValidity = v;
          else if (const qint64 v = CodeNumber(r.Text, "UIDNEXT"))
            state.UidNext = v;
          else if (const qint64 v = CodeNumber(r.Text, "HIGHESTMODSEQ"))
            state.HighestModSeq = v;
        }
      },
      SmallReply);
  state.Ok = reply.Status == "OK";
  return state;
}

void TImapClient::TakeFetchData(const TImapResponse &response, TPendingFetch &pending) {
  if (const TImapValue *flags = FetchItem(response, "FLAGS");
      flags && flags->Kind == TImapValue::ikList) {
    pending.Result.Flags.clear();
    for (const TImapValue &flag : flags->Items)
      pending.Result.Flags << flag.Text;
  }
  if (const TImapValue *uid = FetchItem(response, "UID"); uid && uid->Kind == TImapValue::ikAtom)
    pending.Result.Uid = QString::fromLatin1(uid->Text);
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

QByteArray TImapClient::SendFetch(qint64 number, const QByteArray &items, TFetchSection section,
                                  bool byUid) {
  if (FPending.empty())
    FPendingByUid = byUid;
  else if (byUid != FPendingByUid)
    ProtocolError(QStringLiteral("a FETCH and a UID FETCH waiting at once"));
  TPendingFetch &pending = FPending[number];
  if (pending.Section == fsWhole)
    --FPendingWhole;
  pending = TPendingFetch();
  if (section == fsWhole)
    ++FPendingWhole;
  pending.Section = section;
  if (section != fsNone)
    pending.Builder = std::make_unique<TMessageBuilder>(
        section == fsHeader, section == fsHeader ? nullptr : FBudget, &FContext.Stats.ParseNs);
  QByteArray tag = BeginCommand();
  FLine += byUid ? "UID FETCH " : "FETCH ";
  AppendDecimal(FLine, number);
  FLine += " (";
  FLine += items;
  FLine += ')';
  EndCommand(tag);
  return tag;
}

TImapFetch TImapClient::ReadFetch(const QByteArray &tag, qint64 number) {
  // Whole messages may arrive with this reply (pipelined ones too): they get
  // the deadline allowance for the data that actually comes.
  TImapBounds bounds;
  bounds.Bulk = FPendingWhole > 0;
  const TImapResponse reply = ReadTagged(tag, {}, bounds);
  TImapFetch fetch;
  if (auto node = FPending.extract(number)) {
    TPendingFetch &pending = node.mapped();
    if (pending.Section == fsWhole)
      --FPendingWhole;
    fetch = std::move(pending.Result);
    if (pending.Got)
      fetch.Message = pending.Builder->Finish();
  }
  fetch.Ok = reply.Status == "OK";
  return fetch;
}

TImapFetch TImapClient::FetchFlags(qint64 number) {
  return ReadFetch(SendFetch(number, "FLAGS"), number);
}

TImapFetch TImapClient::FetchHeader(qint64 number) {
  return ReadFetch(SendFetch(number, "BODY.PEEK[HEADER]", fsHeader), number);
}

TImapFetch TImapClient::FetchWhole(qint64 number) {
  return ReadFetch(SendFetch(number, "BODY.PEEK[]", fsWhole), number);
}

void TImapClient::SendLogout() {
  if (FStream.IsOpen() && FLogoutTag.isEmpty())
    FLogoutTag = SendCommand("LOGOUT");
}

void TImapClient::Logout() {
  try {
    SendLogout();
    // Answers still due to pipelined commands come first and are passed.
    if (FStream.IsOpen())
      ReadTagged(FLogoutTag, {}, SmallReply);
  } catch (const TMailError &) {
    // Ending the conversation: the server going away now changes nothing.
  }
  FStream.Close();
}
