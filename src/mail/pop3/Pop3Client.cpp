#include "mail/pop3/Pop3Client.h"

#include "core/Error.h"
#include "mail/auth/SaslOAuth.h"
#include "mail/transport/CommandText.h"
#include "mail/transport/MailStats.h"
#include "mail/transport/Pipelining.h"

namespace {

bool IsOk(const QByteArray &line) {
  return line.startsWith("+OK");
}

} // namespace

int Pop3Port(const TAccountItemData &account) {
  if (account.Security == asSSLTLS && account.Port == 110)
    return 995;
  return account.Port;
}

TPop3Client::TPop3Client(TConnectionEnv &context, const TAccountItemData &account)
    : FContext(context), FAccount(account) {}

void TPop3Client::Connect() {
  CheckCommandValue(FAccount.LoginName, QStringLiteral("login name"));
  if (FAccount.SignInMethod != smOAuth2)
    CheckCommandValue(FAccount.Password, QStringLiteral("password"));
  FStream.Open(TStreamSettings::For(FAccount, Pop3Port(FAccount), Timeouts(), FContext));

  FStream.BeginReply(Timeouts().ReplyMs);
  const QByteArray greeting = FStream.ReadLine();
  if (!IsOk(greeting))
    throw TMailError(QStringLiteral("The POP3 server refused the connection: ") +
                     ReplyText(greeting, Secrets()));
  if (FAccount.Security == asSTARTTLS)
    StartTls();
  // A refusal is fine: no capabilities then.
  QByteArrayList mechanisms;
  for (const QByteArray &line : Capabilities()) {
    if (line.compare("PIPELINING", Qt::CaseInsensitive) == 0)
      FPipelining = true;
    const QByteArrayList words = line.trimmed().toUpper().split(' ');
    if (words.value(0) == "SASL")
      mechanisms = words.mid(1);
  }
  if (FAccount.SignInMethod == smOAuth2) {
    AuthenticateOAuth(mechanisms);
    return;
  }
  SendCommand("USER " + FAccount.LoginName.toUtf8());
  ReadOk();
  SendCommand("PASS " + FAccount.Password.toUtf8());
  // Never before PASS: a refused USER must not be followed by the password
  // and more.
  if (FPipelining && FContext.Settings.Pipelining && !FLoginFollowUps.isEmpty()) {
    for (const QByteArray &command : FLoginFollowUps)
      SendCommand(command);
    FFollowUpsSent = true;
  }
  const QByteArray reply = ReadStatus();
  if (!IsOk(reply)) {
    const QString text = ReplyText(reply, Secrets());
    throw TMailError(text, mkLogin, text);
  }
}

// AUTH with the initial response (RFC 5034): one round trip, as PASS is.
void TPop3Client::AuthenticateOAuth(const QByteArrayList &mechanisms) {
  SignInWithToken(FContext, FAccount, Pop3Port(FAccount),
                  [&](const TSaslOAuth &sasl) { AuthenticateOAuth(mechanisms, sasl); });
}

void TPop3Client::AuthenticateOAuth(const QByteArrayList &mechanisms, const TSaslOAuth &sasl) {
  // Every token tried stays masked: a refusal may echo the first.
  FTokenForms += sasl.SecretForms();
  if (!mechanisms.contains(sasl.Mechanism()))
    throw TMailError(QStringLiteral("The POP3 server does not offer sign-in with %1")
                         .arg(QString::fromLatin1(sasl.Mechanism())));
  SendCommand("AUTH " + sasl.Mechanism() + ' ' + sasl.InitialResponse().toBase64());
  QString challenge;
  QByteArray reply = ReadStatus();
  if (reply.startsWith("+ ") || reply == "+") {
    // The server's error challenge; its refusal follows the answer.
    challenge = OAuthChallengeText(reply.mid(2));
    SendCommand(sasl.ErrorAnswer());
    reply = ReadStatus();
  }
  if (!IsOk(reply))
    FailOAuthLogin(FContext, FAccount, reply.contains("[SYS/TEMP]") || reply.contains("[IN-USE]"),
                   challenge, ReplyText(reply, Secrets()));
}

// What the server said before TLS is forgotten: CAPA is asked again after.
void TPop3Client::StartTls() {
  bool offered = false;
  for (const QByteArray &line : Capabilities())
    if (line.trimmed().compare("STLS", Qt::CaseInsensitive) == 0)
      offered = true;
  if (!offered)
    throw TMailError(QStringLiteral("The POP3 server does not offer STLS: the connection "
                                    "cannot be secured, so the login was not sent"));
  SendCommand("STLS");
  const QByteArray reply = ReadStatus();
  if (!IsOk(reply))
    throw TMailError(QStringLiteral("The POP3 server refused STLS: ") +
                     ReplyText(reply, Secrets()));
  FStream.UpgradeToTls();
}

QByteArrayList TPop3Client::Capabilities() {
  SendCommand("CAPA");
  if (!IsOk(ReadStatus()))
    return {};
  QByteArrayList lines = ReadMultiLine(MaxCapaBytes).split('\n');
  for (QByteArray &line : lines)
    line = line.trimmed();
  return lines;
}

void TPop3Client::SendCommand(const QByteArray &command) {
  FLine.resize(0);
  FLine += command;
  EndCommand();
}

void TPop3Client::SendTop(int number) {
  FLine.resize(0);
  FLine += "TOP ";
  AppendDecimal(FLine, number);
  FLine += " 0";
  EndCommand();
}

void TPop3Client::SendRetr(int number) {
  FLine.resize(0);
  FLine += "RETR ";
  AppendDecimal(FLine, number);
  EndCommand();
}

// The one place where a command's bytes are written, line end included, in
// one piece.
void TPop3Client::EndCommand() {
  FLine += "\r\n";
  ++FContext.Stats.CommandsSent;
  FStream.Write(FLine.constData(), FLine.size());
}

QByteArray TPop3Client::ReadStatus(bool bulk) {
  // The reply's deadline covers its status line and any lines that follow.
  FStream.BeginReply(Timeouts().ReplyMs, bulk);
  const QByteArray line = FStream.ReadLine();
  if (!line.startsWith("+OK") && !line.startsWith("-ERR")) {
    FStream.MarkBroken();
    throw TMailError(QStringLiteral("Protocol error: unexpected POP3 reply: ") +
                     ReplyText(line, Secrets()));
  }
  return line;
}

// A negative reply raises with the server's own text. The command is never
// part of the text: USER and PASS carry secrets.
QByteArray TPop3Client::ReadOk() {
  const QByteArray line = ReadStatus();
  if (!IsOk(line))
    throw TMailError(ReplyText(line, Secrets()));
  return line;
}

QByteArray TPop3Client::ReadMultiLine(qsizetype maxBytes) {
  QByteArray result;
  ReadMultiLineTo([&](const char *data, qsizetype size) { result.append(data, size); }, maxBytes);
  return result;
}

void TPop3Client::ReadMultiLineTo(const std::function<void(const char *, qsizetype)> &consume,
                                  qsizetype maxSize) {
  qsizetype total = 0;
  for (;;) {
    QByteArrayView line = FStream.ReadLineView();
    if (line.startsWith('.')) {
      if (line.size() == 1)
        return;
      line = line.sliced(1);
    }
    total += line.size() + 2;
    if (total > maxSize) {
      FStream.MarkBroken();
      throw TMailError(
          QStringLiteral("Protocol error: POP3 reply larger than %1 bytes").arg(maxSize));
    }
    try {
      // A line that ended in CRLF still has it in the stream's buffer right
      // behind the view: handed on with it, in one piece.
      if (line.data()[line.size()] == '\r') {
        consume(line.data(), line.size() + 2);
      } else {
        consume(line.data(), line.size());
        consume("\r\n", 2);
      }
    } catch (const TMailError &) {
      FStream.MarkBroken(); // the rest of the reply is still on its way
      throw;
    }
  }
}

int TPop3Client::Stat() {
  SendCommand("STAT");
  return ReadStat();
}

int TPop3Client::ReadStat() {
  const QByteArray line = ReadOk();
  const QList<QByteArray> words = line.simplified().split(' ');
  bool ok = false;
  const int count = words.size() > 1 ? words[1].toInt(&ok) : 0;
  // A count beyond a million is not a maildrop we can list; the array for
  // it alone would take more than 100 MB.
  if (!ok || count < 0 || count > 1000000)
    throw TMailError(QStringLiteral("Protocol error: bad STAT reply: ") +
                     ReplyText(line, Secrets()));
  return count;
}

QByteArray TPop3Client::ReadTop() {
  ReadOk();
  return ReadMultiLine();
}

QByteArray TPop3Client::Top(int number) {
  SendTop(number);
  return ReadTop();
}

std::optional<QByteArray> TPop3Client::ReadRetr() {
  if (!IsOk(ReadStatus(true)))
    return std::nullopt;
  return ReadMultiLine();
}

std::optional<QByteArray> TPop3Client::Retr(int number) {
  SendRetr(number);
  return ReadRetr();
}

void TPop3Client::SendQuit() {
  if (FStream.IsOpen() && !FQuitSent) {
    SendCommand("QUIT");
    FQuitSent = true;
  }
}

void TPop3Client::Quit() {
  try {
    if (FStream.IsOpen()) {
      SendQuit();
      ReadStatus();
    }
  } catch (const TMailError &) {
    // Ending the conversation: the server going away now changes nothing.
  }
  FStream.Close();
}
