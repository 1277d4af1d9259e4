#pragma once

#include "mail/transport/MailStream.h"
#include "storage/AccountItems.h"

#include <QByteArray>
#include <QByteArrayList>
#include <optional>

struct TSaslOAuth;

// The port a POP3 account is reached on: with implicit TLS the plain port 110
// moves to 995; every other port (and every port with STARTTLS) is used as
// configured.
int Pop3Port(const TAccountItemData &account);

// A POP3 conversation (RFC 1939) over one TMailStream. Sending a command and
// reading its reply are separate steps so that commands can be pipelined;
// the convenience calls below send one and read its reply.
class TPop3Client {
public:
  // The time limits of the context's POP3 conversations.
  const TMailTimeouts &Timeouts() const { return FContext.Settings.Pop3; }
  // Largest CAPA reply accepted (its lines are short and few).
  static constexpr qsizetype MaxCapaBytes = 64 << 10;

  TPop3Client(TConnectionEnv &context, const TAccountItemData &account);

  // TCP, TLS when the account asks for it, greeting, CAPA, USER and PASS.
  // With STARTTLS: greeting, CAPA (must list STLS), STLS, TLS, CAPA again,
  // then USER and PASS; the login is never sent without TLS.
  void Connect();
  // Commands that go out right behind PASS when the server offers
  // PIPELINING (and pipelining is on), saving the login's last wait; their
  // answers are the caller's to read. LoginFollowUpsSent() tells whether
  // they went.
  void SetLoginFollowUps(QByteArrayList commands) { FLoginFollowUps = std::move(commands); }
  bool LoginFollowUpsSent() const { return FFollowUpsSent; }
  bool IsConnected() const { return FStream.IsOpen(); }
  // CAPA listed PIPELINING: commands may be sent without waiting.
  bool OffersPipelining() const { return FPipelining; }

  void SendCommand(const QByteArray &command);
  // The status line of the next reply ("+OK ..." or "-ERR ..."); bulk for a
  // reply that carries a whole message (see TMailStream::BeginReply).
  QByteArray ReadStatus(bool bulk = false);
  // The lines of a multi-line reply up to the closing ".", un-dot-stuffed,
  // each ended by CRLF; more than maxBytes is a protocol error.
  QByteArray ReadMultiLine(qsizetype maxBytes = qsizetype(256) << 20);
  // The same, handed on piece by piece (each line then its CRLF); more than
  // maxSize bytes in all is a protocol error.
  void ReadMultiLineTo(const std::function<void(const char *, qsizetype)> &consume,
                       qsizetype maxSize);

  // STAT: the message count.
  int Stat();
  int ReadStat(); // the answer to a STAT already sent
  // TOP number 0: the header; a negative reply raises.
  void SendTop(int number);
  QByteArray ReadTop();
  QByteArray Top(int number);
  // RETR number: the whole message, or nothing when the server refuses it.
  void SendRetr(int number);
  std::optional<QByteArray> ReadRetr();
  std::optional<QByteArray> Retr(int number);

  // QUIT and close. Never raises: the conversation is over either way.
  // After SendQuit() only the answers still due and QUIT's own are read.
  void Quit();
  // QUIT queued behind the last batch of pipelined commands.
  void SendQuit();
  bool QuitSent() const { return FQuitSent; }

private:
  QByteArray ReadOk();
  void EndCommand();
  // CAPA: the capability lines, none when the server refuses it.
  QByteArrayList Capabilities();
  void StartTls();
  void AuthenticateOAuth(const QByteArrayList &mechanisms);
  void AuthenticateOAuth(const QByteArrayList &mechanisms, const TSaslOAuth &sasl);

  QStringList Secrets() const {
    return FTokenForms + SecretForms(FAccount.LoginName, FAccount.Password);
  }
  QStringList FTokenForms; // the access token's forms, once one is used

  TConnectionEnv &FContext;
  TAccountItemData FAccount;
  TMailStream FStream;
  QByteArray FLine; // the command line being built, kept across commands
  bool FPipelining = false;
  bool FQuitSent = false;
  QByteArrayList FLoginFollowUps;
  bool FFollowUpsSent = false;
};
