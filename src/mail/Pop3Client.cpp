/*
 * Speaks POP3 over one TMailStream. Connect validates the credentials, opens the stream, reads the
 * greeting, asks CAPA and logs in with USER and PASS. Every later command goes through
 * SendCommand, which counts it and queues it with CRLF. TOP and RETR are split into send and read
 * halves, so a caller can queue several commands and then read their answers in the same order.
 * Quit closes the stream in every case.
 */
#include "mail/Pop3Client.h"

#include "core/Error.h"
#include "mail/MailStats.h"

namespace {

// Cap for ReadMultiLine: 256 MiB of reply, CRLFs counted.
constexpr qsizetype MaxReplySize = qsizetype(256) << 20;

bool IsOk(const QByteArray &line) {
  return line.startsWith("+OK");
}

} // namespace

int Pop3Port(const TAccountItemData &account) {
  // Implicit TLS on the plain POP3 port is taken to mean the TLS port 995; any other port is used
  // as set.
  if (account.Security == asSSLTLS && account.Port == 110)
    return 995;
  return account.Port;
}

TPop3Client::TPop3Client(const TAccountItemData &account) : FAccount(account) {}

void TPop3Client::Connect() {
  // Checked before opening, so a value holding CR or LF fails without any connection being made.
  CheckCommandValue(FAccount.LoginName, QStringLiteral("login name"));
  CheckCommandValue(FAccount.Password, QStringLiteral("password"));
  FStream.Open(TStreamSettings::For(FAccount, Pop3Port(FAccount), ConnectTimeoutMs, ReadTimeoutMs));

  const QByteArray greeting = FStream.ReadLine();
  if (!IsOk(greeting))
    throw TMailError(QStringLiteral("The POP3 server refused the connection: ") +
                     ReplyText(greeting));
  SendCommand("CAPA");
  // A refusal is fine: no capabilities then.
  if (IsOk(ReadStatus()))
    for (const QByteArray &line : ReadMultiLine().split('\n'))
      if (line.trimmed().compare("PIPELINING", Qt::CaseInsensitive) == 0)
        FPipelining = true;
  SendCommand("USER " + FAccount.LoginName.toUtf8());
  ReadOk();
  SendCommand("PASS " + FAccount.Password.toUtf8());
  ReadOk();
}

void TPop3Client::SendCommand(const QByteArray &command) {
  ++MailStats().CommandsSent;
  FStream.Write(command + "\r\n");
}

QByteArray TPop3Client::ReadStatus() {
  const QByteArray line = FStream.ReadLine();
  // Neither status prefix means the reply is out of step with the commands, so the stream is
  // marked broken before raising.
  if (!line.startsWith("+OK") && !line.startsWith("-ERR")) {
    FStream.MarkBroken();
    throw TMailError(QStringLiteral("Protocol error: unexpected POP3 reply: ") +
                     ReplyText(line, {FAccount.LoginName, FAccount.Password}));
  }
  return line;
}

// A negative reply raises with the server's own text. The command is never
// part of the text: USER and PASS carry secrets.
QByteArray TPop3Client::ReadOk() {
  const QByteArray line = ReadStatus();
  if (!IsOk(line))
    throw TMailError(ReplyText(line, {FAccount.LoginName, FAccount.Password}));
  return line;
}

QByteArray TPop3Client::ReadMultiLine() {
  QByteArray result;
  ReadMultiLineTo([&](const char *data, qsizetype size) { result.append(data, size); },
                  MaxReplySize);
  return result;
}

void TPop3Client::ReadMultiLineTo(const std::function<void(const char *, qsizetype)> &consume,
                                  qsizetype maxSize) {
  qsizetype total = 0;
  for (;;) {
    QByteArrayView line = FStream.ReadLineView();
    // Dot-stuffing: a lone "." ends the reply, and a leading dot on any other line is dropped, so
    // "..x" gives ".x".
    if (line.startsWith('.')) {
      if (line.size() == 1)
        return;
      line = line.sliced(1);
    }
    // Counts the CRLF re-added below, so a 10-byte line adds 12 toward maxSize.
    total += line.size() + 2;
    if (total > maxSize) {
      FStream.MarkBroken();
      throw TMailError(
          QStringLiteral("Protocol error: POP3 reply larger than %1 MiB").arg(maxSize >> 20));
    }
    try {
      consume(line.data(), line.size());
      consume("\r\n", 2);
    } catch (const TMailError &) {
      FStream.MarkBroken(); // the rest of the reply is still on its way
      throw;
    }
  }
}

int TPop3Client::Stat() {
  SendCommand("STAT");
  const QByteArray line = ReadOk();
  const QList<QByteArray> words = line.simplified().split(' ');
  bool ok = false;
  // The count is the first word after +OK, e.g. "+OK 3 1200" gives 3; a missing or non-numeric
  // word leaves ok false.
  const int count = words.size() > 1 ? words[1].toInt(&ok) : 0;
  // A count beyond a million is not a maildrop we can list; the array for
  // it alone would take more than 100 MB.
  if (!ok || count < 0 || count > 1000000)
    throw TMailError(QStringLiteral("Protocol error: bad STAT reply: ") + ReplyText(line));
  return count;
}

void TPop3Client::SendTop(int number) {
  // Asking for 0 body lines returns only the header.
  SendCommand("TOP " + QByteArray::number(number) + " 0");
}

QByteArray TPop3Client::ReadTop() {
  ReadOk();
  return ReadMultiLine();
}

QByteArray TPop3Client::Top(int number) {
  SendTop(number);
  return ReadTop();
}

void TPop3Client::SendRetr(int number) {
  SendCommand("RETR " + QByteArray::number(number));
}

std::optional<QByteArray> TPop3Client::ReadRetr() {
  // A refused RETR gives no value rather than raising, so one missing message does not end the
  // scan.
  if (!IsOk(ReadStatus()))
    return std::nullopt;
  return ReadMultiLine();
}

std::optional<QByteArray> TPop3Client::Retr(int number) {
  SendRetr(number);
  return ReadRetr();
}

void TPop3Client::Quit() {
  try {
    if (FStream.IsOpen()) {
      SendCommand("QUIT");
      ReadStatus();
    }
  } catch (const TMailError &) {
    // Ending the conversation: the server going away now changes nothing.
  }
  FStream.Close();
}
