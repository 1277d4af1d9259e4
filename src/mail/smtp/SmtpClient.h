#pragma once

#include "mail/transport/MailStream.h"
#include "storage/AccountItems.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

struct TSaslOAuth;

// The port an SMTP account is reached on: with implicit TLS the plain and
// submission ports 25 and 587 move to 465; every other port (and every port
// with STARTTLS) stays.
int SmtpPort(const TAccountItemData &account);

// One SMTP reply: its code and the text of each line (without the code).
struct TSmtpReply {
  int Code = 0;
  QByteArrayList Lines;
  QByteArray Text() const; // "250 first line / second line ..."
};

// An SMTP conversation (RFC 5321) over one TMailStream. Sending a command and
// reading its reply are separate steps; the convenience calls do both.
// Raises TMailError for an envelope that cannot be sent safely: no
// recipients, or an address holding CR, LF, NUL, "<" or ">".
void CheckEnvelope(const QString &sender, const QStringList &recipients);

class TSmtpClient {
public:
  // The time limits of the context's SMTP conversations. LongReplyMs is the
  // wait for the answer to the end of DATA.
  const TMailTimeouts &Timeouts() const { return FContext.Settings.Smtp; }

  TSmtpClient(TConnectionEnv &context, const TAccountItemData &account);

  // TCP, TLS when the account asks for it, greeting 220, EHLO (HELO when
  // EHLO is refused). No login yet. With STARTTLS: EHLO must list STARTTLS;
  // STARTTLS, TLS, then EHLO again; a plain conversation goes no further.
  void Connect();
  bool IsConnected() const { return FStream.IsOpen(); }
  bool OffersAuthLogin() const { return FAuthLogin; }
  bool OffersPipelining() const { return FPipelining; }

  void SendCommand(const QByteArray &command);
  // One reply, within timeoutMs (0: the usual reply time-out).
  TSmtpReply ReadReply(int timeoutMs = 0);

  // AUTH LOGIN when a login name is set and the server offers LOGIN;
  // otherwise nothing is sent. An OAuth2 account always signs in, with its
  // token mechanism.
  void Authenticate();
  // MAIL FROM, one RCPT TO per recipient, DATA with the given payload, which
  // must already be dot-stuffed and end with the closing ".".
  void SendMail(const QString &sender, const QStringList &recipients, const QByteArray &payload);
  // The same with the payload written piece by piece by writePayload (which
  // gets the function to hand each piece to). When the server offers
  // PIPELINING, MAIL FROM, the RCPT TOs and DATA go out together and their
  // replies are checked in order afterwards; the failures are the same.
  using TPayloadWriter =
      std::function<void(const std::function<void(const char *, qsizetype)> &write)>;
  void SendMail(const QString &sender, const QStringList &recipients,
                const TPayloadWriter &writePayload);

  // QUIT and close. Never raises.
  void Quit();

private:
  // Reads a reply and raises with its text unless its code is expected.
  TSmtpReply Expect(int code, int timeoutMs = 0);
  // EHLO, or HELO when EHLO is refused (not allowed when TLS is still to
  // come); notes what the server offers.
  void Hello();
  // Every form in which a secret went to the server, for masking replies.
  QStringList Secrets() const;

  TConnectionEnv &FContext;
  TAccountItemData FAccount;
  TMailStream FStream;
  // AUTH with the account's token mechanism and its initial response.
  void AuthenticateOAuth();
  void AuthenticateOAuth(const TSaslOAuth &sasl);

  bool FAuthLogin = false;
  QByteArrayList FAuthMechanisms; // what EHLO's AUTH line names, upper case
  QStringList FTokenForms;        // the access token's forms, once one is used
  bool FPipelining = false;
  bool FStartTls = false;
};

// The name we give in EHLO/HELO: this machine's host name when it is a
// plain domain name, else "localhost".
QByteArray SmtpClientName();
