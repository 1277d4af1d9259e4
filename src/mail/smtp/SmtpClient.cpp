#include "mail/smtp/SmtpClient.h"

#include "core/Error.h"
#include "mail/auth/SaslOAuth.h"
#include "mail/transport/MailStats.h"
#include "mail/transport/Pipelining.h"

#include <QRegularExpression>
#include <unistd.h>

namespace {

constexpr int MaxReplyLines = 1000;
// Real replies are a few hundred bytes; lines may each be long, so the whole
// reply is bounded too.
constexpr qsizetype MaxReplyBytes = 64 << 10;

// An envelope address goes between "<" and ">": anything that could close
// the brackets or the line would change the command.
void CheckAddress(const QString &address, const QString &what) {
  CheckCommandValue(address, what);
  if (address.contains(QLatin1Char('<')) || address.contains(QLatin1Char('>')))
    throw TMailError(QStringLiteral("The %1 \"%2\" contains \"<\" or \">\" and cannot be sent")
                         .arg(what, address));
}

} // namespace

void CheckEnvelope(const QString &sender, const QStringList &recipients) {
  CheckAddress(sender, QStringLiteral("sender address"));
  if (recipients.isEmpty())
    throw TMailError(QStringLiteral("The message has no recipients"));
  for (const QString &recipient : recipients)
    CheckAddress(recipient, QStringLiteral("recipient address"));
}

int SmtpPort(const TAccountItemData &account) {
  if (account.Security == asSSLTLS && (account.Port == 25 || account.Port == 587))
    return 465;
  return account.Port;
}

QByteArray TSmtpReply::Text() const {
  return QByteArray::number(Code) + ' ' + Lines.join(" / ");
}

QByteArray SmtpClientName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) == 0) {
    static const QRegularExpression domain(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    const QString text = QString::fromLatin1(name);
    if (domain.match(text).hasMatch())
      return text.toLatin1();
  }
  return "localhost";
}

TSmtpClient::TSmtpClient(TConnectionEnv &context, const TAccountItemData &account)
    : FContext(context), FAccount(account) {}

QStringList TSmtpClient::Secrets() const {
  return FTokenForms + SecretForms(FAccount.LoginName, FAccount.Password);
}

void TSmtpClient::Connect() {
  FStream.Open(TStreamSettings::For(FAccount, SmtpPort(FAccount), Timeouts(), FContext));

  const TSmtpReply greeting = ReadReply();
  if (greeting.Code != 220)
    throw TMailError(QStringLiteral("The SMTP server refused the connection: ") +
                     ReplyText(greeting.Text(), Secrets()));
  Hello();
  if (FAccount.Security != asSTARTTLS)
    return;
  if (!FStartTls)
    throw TMailError(QStringLiteral("The SMTP server does not offer STARTTLS: the connection "
                                    "cannot be secured, so nothing more was sent"));
  SendCommand("STARTTLS");
  const TSmtpReply reply = ReadReply();
  if (reply.Code != 220)
    throw TMailError(QStringLiteral("The SMTP server refused STARTTLS: ") +
                     ReplyText(reply.Text(), Secrets()));
  FStream.UpgradeToTls();
  // What the server offered before TLS is forgotten.
  FAuthLogin = FStartTls = false;
  FAuthMechanisms.clear();
  Hello();
}

void TSmtpClient::Hello() {
  const QByteArray name = SmtpClientName();
  SendCommand("EHLO " + name);
  TSmtpReply hello = ReadReply();
  if (hello.Code == 250) {
    for (qsizetype i = 1; i < hello.Lines.size(); ++i) {
      // "AUTH LOGIN PLAIN", or the old "AUTH=LOGIN" form.
      const QByteArrayList words =
          hello.Lines[i].toUpper().replace('=', ' ').simplified().split(' ');
      if (words.value(0) == "AUTH" && words.contains("LOGIN"))
        FAuthLogin = true;
      if (words.value(0) == "AUTH")
        FAuthMechanisms += words.mid(1);
      if (words.value(0) == "PIPELINING")
        FPipelining = true;
      if (words.value(0) == "STARTTLS")
        FStartTls = true;
    }
    return;
  }
  // HELO offers no extensions, STARTTLS among them.
  if (FAccount.Security == asSTARTTLS && !FStream.IsTls())
    throw TMailError(QStringLiteral("The SMTP server refused EHLO, so the connection cannot be "
                                    "secured with STARTTLS: ") +
                     ReplyText(hello.Text(), Secrets()));
  SendCommand("HELO " + name);
  hello = ReadReply();
  if (hello.Code != 250)
    throw TMailError(QStringLiteral("The SMTP server refused EHLO and HELO: ") +
                     ReplyText(hello.Text(), Secrets()));
}

void TSmtpClient::SendCommand(const QByteArray &command) {
  ++FContext.Stats.CommandsSent;
  FStream.Write(command + "\r\n");
}

TSmtpReply TSmtpClient::ReadReply(int timeoutMs) {
  FStream.BeginReply(timeoutMs > 0 ? timeoutMs : Timeouts().ReplyMs);
  TSmtpReply reply;
  qsizetype bytes = 0;
  for (int count = 0;; ++count) {
    const QByteArray line = FStream.ReadLine();
    bytes += line.size() + 2;
    if (bytes > MaxReplyBytes) {
      FStream.MarkBroken();
      throw TMailError(QStringLiteral("Protocol error: SMTP reply longer than 64 KiB"));
    }
    bool ok = false;
    const int code = line.left(3).toInt(&ok);
    const char separator = line.size() > 3 ? line[3] : ' ';
    if (!ok || code < 100 || code > 599 || (separator != ' ' && separator != '-') ||
        (count > 0 && code != reply.Code) || count >= MaxReplyLines) {
      FStream.MarkBroken();
      throw TMailError(QStringLiteral("Protocol error: unexpected SMTP reply: ") +
                       ReplyText(line, Secrets()));
    }
    reply.Code = code;
    reply.Lines << line.mid(4);
    if (separator == ' ')
      return reply;
  }
}

TSmtpReply TSmtpClient::Expect(int code, int timeoutMs) {
  const TSmtpReply reply = ReadReply(timeoutMs);
  if (reply.Code != code)
    throw TMailError(ReplyText(reply.Text(), Secrets()));
  return reply;
}

// The prompts of the 334 replies are not read: servers word them differently.
void TSmtpClient::Authenticate() {
  if (FAccount.SignInMethod == smOAuth2) {
    AuthenticateOAuth();
    return;
  }
  if (FAccount.LoginName.isEmpty() || !FAuthLogin)
    return;
  SendCommand("AUTH LOGIN");
  Expect(334);
  SendCommand(FAccount.LoginName.toUtf8().toBase64());
  Expect(334);
  SendCommand(FAccount.Password.toUtf8().toBase64());
  const TSmtpReply reply = ReadReply();
  if (reply.Code != 235) {
    const QString text = ReplyText(reply.Text(), Secrets());
    throw TMailError(text, mkLogin, text);
  }
}

void TSmtpClient::AuthenticateOAuth() {
  SignInWithToken(FContext, FAccount, SmtpPort(FAccount),
                  [this](const TSaslOAuth &sasl) { AuthenticateOAuth(sasl); });
}

void TSmtpClient::AuthenticateOAuth(const TSaslOAuth &sasl) {
  // Every token tried stays masked: a refusal may echo the first.
  FTokenForms += sasl.SecretForms();
  if (!FAuthMechanisms.contains(sasl.Mechanism()))
    throw TMailError(QStringLiteral("The SMTP server does not offer sign-in with %1")
                         .arg(QString::fromLatin1(sasl.Mechanism())));
  SendCommand("AUTH " + sasl.Mechanism() + ' ' + sasl.InitialResponse().toBase64());
  TSmtpReply reply = ReadReply();
  QString challenge;
  if (reply.Code == 334) {
    // The server's error challenge; its refusal follows the answer.
    challenge = OAuthChallengeText(reply.Lines.value(0));
    SendCommand(sasl.ErrorAnswer());
    reply = ReadReply();
  }
  if (reply.Code != 235)
    FailOAuthLogin(FContext, FAccount, reply.Code >= 400 && reply.Code < 500, challenge,
                   ReplyText(reply.Text(), Secrets()));
}

void TSmtpClient::SendMail(const QString &sender, const QStringList &recipients,
                           const QByteArray &payload) {
  SendMail(sender, recipients, [&](const std::function<void(const char *, qsizetype)> &write) {
    write(payload.constData(), payload.size());
  });
}

void TSmtpClient::SendMail(const QString &sender, const QStringList &recipients,
                           const TPayloadWriter &writePayload) {
  CheckEnvelope(sender, recipients);
  const bool pipelined = FPipelining && FContext.Settings.Pipelining;
  QByteArrayList commands{"MAIL FROM:<" + sender.toUtf8() + '>'};
  for (const QString &recipient : recipients)
    commands << "RCPT TO:<" + recipient.toUtf8() + '>';
  commands << "DATA";
  // Replies in order: 250 for MAIL, 250 or 251 for each RCPT, 354 for DATA.
  // The first refusal is the error; pipelined, the replies still due are
  // read first so that the conversation stays in step for QUIT.
  QString failure;
  bool dataAccepted = false;
  const auto check = [&](qsizetype index) {
    const TSmtpReply reply = ReadReply();
    const bool isMail = index == 0, isData = index == commands.size() - 1;
    const bool ok = isMail   ? reply.Code == 250
                    : isData ? reply.Code == 354
                             : reply.Code == 250 || reply.Code == 251;
    dataAccepted = isData && ok;
    if (!ok && failure.isNull())
      failure = ReplyText(reply.Text(), Secrets());
    return ok;
  };
  if (pipelined) {
    for (const QByteArray &command : commands)
      SendCommand(command);
    for (qsizetype i = 0; i < commands.size(); ++i)
      check(i);
    if (!failure.isNull()) {
      // DATA accepted although an earlier command failed: the message must
      // not reach part of the recipients, and a server waiting for data
      // cannot be brought back in step; the connection is given up.
      if (dataAccepted)
        FStream.MarkBroken();
      throw TMailError(failure);
    }
  } else {
    for (qsizetype i = 0; i < commands.size(); ++i) {
      SendCommand(commands[i]);
      if (!check(i))
        throw TMailError(failure);
    }
  }
  writePayload([this](const char *data, qsizetype size) { FStream.Write(data, size); });
  // The server may check the whole message before it answers.
  Expect(250, Timeouts().LongReplyMs);
}

void TSmtpClient::Quit() {
  try {
    if (FStream.IsOpen()) {
      SendCommand("QUIT");
      ReadReply();
    }
  } catch (const TMailError &) {
    // Ending the conversation: the server going away now changes nothing.
  }
  FStream.Close();
}
