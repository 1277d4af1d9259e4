// Hostile and broken servers, scripted on a loopback socket: every check must
// end with the right outcome, within its time bound, and never show the
// account's secrets. The time limits are shortened for the table; one case
// per protocol runs at the real values.

#include "core/Error.h"
#include "mail/imap/ImapClient.h"
#include "mail/monitor/QueryEmails.h"
#include "mail/pop3/Pop3Client.h"
#include "mail/smtp/SmtpClient.h"
#include "mail/transport/MailStream.h"
#include "support/ScriptedServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <future>

namespace {

// Runs each mail check (POP3, IMAP and SMTP connection tests, header scans and forwarding) against
// a scripted server on a loopback port. It checks the result, the error or warning text, the time
// taken, and that no form of the login or password shows. Each table row chains Send and Expect
// steps into a TScript, starts a TScriptedServer with an optional certificate pair, and builds an
// account for that port. RunCheck runs the check and Verify judges the TOutcome. Before each test
// function, init() makes a fresh TCheckContext with shortened limits that trusts the CA made once
// in initTestCase. realTimeLimits builds its own contexts with no shortening, and secretsMasked
// supplies its own passwords and leak strings.
const QByteArray Login = "hostile-user";
const QByteArray Password = "Sup3r-Secret!";

// Selects the branch of RunCheck; table columns hold it as int and the test functions cast it
// back.
enum TKind { kPop3Test, kPop3Scan, kImapTest, kImapScan, kSmtpTest, kSmtpForward };
// Picks the certificate pair that ServerTls hands to the scripted server.
enum TServerTls { stNone, stGood, stOtherHost, stSelfSigned, stExpired, stStartTls };

// Every form in which a secret went to the server.
// The Base64 blob of a PLAIN login.
QByteArray PlainBlob() {
  // NUL, login, NUL, password, then Base64 without "=" padding. The SMTP echo row and SecretForms
  // both call this, so the echoed bytes and the searched bytes are identical.
  return ('\0' + Login + '\0' + Password).toBase64(QByteArray::OmitTrailingEquals);
}

// Built once on first call and kept in a function-local static. Verify searches the outcome for
// each entry as Latin-1 text, so a hit on any single form fails the row.
const QByteArrayList &SecretForms() {
  // Base64 without its "=" fill is part of the padded form, so it covers both.
  static const QByteArrayList forms{Login,
                                    Password,
                                    Login.toBase64(QByteArray::OmitTrailingEquals),
                                    Password.toBase64(QByteArray::OmitTrailingEquals),
                                    PlainBlob(),
                                    QByteArray(Password).toPercentEncoding()};
  return forms;
}

// The empty line ends the header, so anything appended is body. RunCheck appends "body\r\n" for
// the forward case.
QByteArray Header(const QByteArray &subject) {
  return "From: Someone <someone@example.org>\r\nTo: me@example.org\r\nSubject: " + subject +
         "\r\n\r\n";
}

// The CAPA reply lists only USER, so the script expects USER and PASS in clear and ends after an
// accepted PASS. Rows append the commands that follow.
TScript Pop3In() {
  return TScript()
      .Send({"+OK ready"})
      .Expect("CAPA", {"+OK", "USER", "."})
      .Expect("USER " + Login, {"+OK"})
      .Expect("PASS " + Password, {"+OK in"});
}

// Tagged commands are matched by a pattern on "A" plus digits, not by a fixed tag string.
TScript ImapGreeted() {
  return TScript()
      .Send({"* OK ready"})
      .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1", "$TAG OK"});
}

// exists goes into the untagged EXISTS line. One row passes 2000000000, which still fits a signed
// 32-bit int (maximum 2147483647).
TScript ImapIn(int exists = 1) {
  return ImapGreeted()
      .ExpectMatch("A\\d+ LOGIN .*", {"$TAG OK"})
      .ExpectMatch("A\\d+ SELECT \"INBOX\"",
                   {"* " + QByteArray::number(exists) + " EXISTS", "$TAG OK"});
}

// SEARCH answers with UID 1, which is why every later FETCH pattern expects "UID FETCH 1".
TScript ImapSearched() {
  return ImapIn().ExpectMatch("A\\d+ UID SEARCH UNSEEN", {"* SEARCH 1", "$TAG OK"});
}

// For example, "abc" gives "{3}\r\nabc". The count is the byte size, so for oddHeader it includes
// the embedded NUL.
QByteArray Literal(const QByteArray &data) {
  return "{" + QByteArray::number(data.size()) + "}\r\n" + data;
}

// The final EHLO line offers AUTH LOGIN, so the forward rows expect the AUTH LOGIN exchange next.
TScript SmtpGreeted() {
  return TScript().Send({"220 ready"}).ExpectMatch("EHLO \\S+", {"250-hi", "250 AUTH LOGIN"});
}

// The expected commands carry the padded Base64 the client sends. SecretForms holds the unpadded
// forms, which are prefixes of these.
TScript SmtpIn() {
  return SmtpGreeted()
      .Expect("AUTH LOGIN", {"334 "})
      .Expect(Login.toBase64(), {"334 "})
      .Expect(Password.toBase64(), {"235 ok"});
}

// The MAIL FROM address is the sender RunCheck passes to ForwardEMail, and the RCPT address is the
// To line built by Header.
TScript SmtpToData() {
  return SmtpIn()
      .Expect("MAIL FROM:<me@example.net>", {"250 OK"})
      .Expect("RCPT TO:<me@example.org>", {"250 OK"})
      .Expect("DATA", {"354 go"});
}

// Ok stays false whenever a TMailError ends the check, since the assignment in RunCheck is then
// skipped.
struct TOutcome {
  bool Ok = false;
  QString Text;         // error or warning texts
  QStringList Fields;   // what a scan listed
  qint64 ElapsedMs = 0; // the whole check
};

// Collects forward warnings instead of showing them, so RunCheck can fold them into Text and
// Verify can search them for secrets.
class TNullWarning : public TForwardWarning {
public:
  void ShowForwardWarning(const QString &text) override { Texts << text; }
  QStringList Texts;
};

// The timer spans the whole call, including logout and the catch, so ElapsedMs counts teardown
// too. Only TMailError is caught and turned into Text; any other exception escapes into the test
// function.
TOutcome RunCheck(TCheckContext &context, TKind kind, const TAccountItemData &account) {
  TOutcome outcome;
  QElapsedTimer timer;
  timer.start();
  try {
    switch (kind) {
    case kPop3Test:
      outcome.Ok = TestPOP3Connection(context, account);
      break;
    case kImapTest: {
      // The connection test itself drops its text; the client shows it.
      TImapClient client(context, account);
      // Logout runs on both the error and the success path. The rethrow lets the outer catch still
      // record the error message.
      try {
        client.Connect();
        qint64 exists = 0;
        // The EXISTS count returned through exists is ignored; only Select's result decides Ok.
        outcome.Ok = client.Select(QStringLiteral("INBOX"), exists);
      } catch (...) {
        client.Logout();
        throw;
      }
      client.Logout();
      break;
    }
    case kSmtpTest:
      outcome.Ok = TestSMTPConnection(context, account);
      break;
    case kPop3Scan:
    case kImapScan: {
      TMessageHeaders headers;
      outcome.Ok = kind == kPop3Scan ? QueryPOP3Headers(context, account, headers, false)
                                     : QueryIMAPHeaders(context, account, headers, false);
      // Each header adds exactly three entries in this order, so Fields holds three per message
      // listed by the scan.
      for (const TMessageHeader &header : headers)
        outcome.Fields << header.Subject() << header.SenderName() << header.SenderAddress();
      break;
    }
    case kSmtpForward: {
      auto message = TMailMessage::Parse(Header("Hello") + "body\r\n");
      TNullWarning warning;
      outcome.Ok = ForwardEMail(context, account, QStringLiteral("me@example.net"), QString(),
                                *message, warning);
      // With no warnings Text stays empty, and ForwardEMail's result alone sets Ok.
      outcome.Text = warning.Texts.join(QLatin1Char('\n'));
      break;
    }
    }
  } catch (const TMailError &error) {
    // The secret checks in Verify and secretsMasked run on this message, so any echo from the
    // server that reaches it must already be masked.
    outcome.Text = error.Message();
  }
  outcome.ElapsedMs = timer.elapsed();
  return outcome;
}

} // namespace

// Needed so TScript can serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TScript)

class TestHostile : public QObject {
  Q_OBJECT

  QTemporaryDir FDir;
  // Filled in initTestCase with files under FDir, so FDir must outlive every test function.
  TTestCertificates FCerts;
  TBadCertificates FBad;
  // Replaced by init() before each test function, so no state carries from one row to the next.
  std::unique_ptr<TCheckContext> FContext;

  // stNone returns a default-constructed TScriptedTls. stGood and stStartTls share the trusted
  // server pair, and only stStartTls sets StartTlsOnly.
  TScriptedTls ServerTls(TServerTls tls) const {
    TScriptedTls result;
    switch (tls) {
    case stNone:
      break;
    case stGood:
    case stStartTls:
      result = {FCerts.ServerCert, FCerts.ServerKey};
      result.StartTlsOnly = tls == stStartTls;
      break;
    case stOtherHost:
      result = {FCerts.OtherCert, FCerts.OtherKey};
      break;
    case stSelfSigned:
      result = {FBad.SelfSignedCert, FBad.SelfSignedKey};
      break;
    case stExpired:
      result = {FBad.ExpiredCert, FBad.ExpiredKey};
      break;
    }
    return result;
  }

  // security arrives as int because table columns store enums that way. secretsMasked overrides
  // password; every other caller uses Password.
  static TAccountItemData Account(int port, int security, const QByteArray &password = Password) {
    TAccountItemData account;
    account.HostName = QStringLiteral("localhost");
    account.Port = port;
    account.LoginName = QString::fromLatin1(Login);
    account.Password = QString::fromLatin1(password);
    account.Security = static_cast<TAccountSecurity>(security);
    account.SSLMethod = sslvSSLv23;
    return account;
  }

  // An empty text always passes, because QString::contains of an empty string is true; rows with
  // "" then check only Ok, time and secrets. Text and Fields are concatenated before the secret
  // search, so listed scan fields are covered too.
  static void Verify(const TOutcome &outcome, bool ok, const QString &text, qint64 boundMs) {
    QVERIFY2(outcome.Ok == ok,
             qPrintable(QStringLiteral("ok=%1: %2").arg(outcome.Ok).arg(outcome.Text)));
    QVERIFY2(outcome.Text.contains(text), qPrintable(outcome.Text));
    QVERIFY2(
        outcome.ElapsedMs < boundMs,
        qPrintable(QStringLiteral("took %1 ms, bound %2 ms").arg(outcome.ElapsedMs).arg(boundMs)));
    const QString all = outcome.Text + outcome.Fields.join(QLatin1Char('\n'));
    for (const QByteArray &secret : SecretForms())
      QVERIFY2(!all.contains(QString::fromLatin1(secret)), qPrintable(all));
  }

private slots:
  void initTestCase() {
    // Certificates are written under FDir's path, so a failed temporary directory must stop the
    // run before MakeTestCa.
    QVERIFY(FDir.isValid());
    FCerts = MakeTestCa(FDir.path());
    FBad = MakeBadCertificates(FDir.path());
  }

  // Adds the test CA file, so certificates issued through FCerts can pass verification.
  TMailSettings Trusting() const {
    TMailSettings settings;
    settings.ExtraCaFile = FCerts.CaFile;
    return settings;
  }

  // Shortened limits for the table: per read 300 ms, per reply 600 ms.
  void init() {
    // QTest calls init() before each test function, so every function starts with a fresh context.
    FContext = std::make_unique<TCheckContext>(Trusting());
    // The chained assignment gives all three protocols the same shortened values.
    const TMailTimeouts shortened{1000, 300, 600, 900, 0};
    FContext->Settings.Pop3 = FContext->Settings.Imap = FContext->Settings.Smtp = shortened;
  }

  void table_data();
  void table();
  void secretsMasked_data();
  void secretsMasked();
  void realTimeLimits();
};

// A password with characters that IMAP escapes and percent-encoding turns
// into digits with letters, echoed by the server in each of its forms.
void TestHostile::secretsMasked() {
  QFETCH(int, kind);
  QFETCH(QByteArray, password);
  QFETCH(TScript, script);
  QFETCH(QByteArrayList, leaks);
  TScriptedServer server(script);
  const TOutcome outcome =
      RunCheck(*FContext, static_cast<TKind>(kind), Account(server.Port(), asNone, password));
  // Every row here scripts a refusal or an early close, so a successful check is itself a failure.
  QVERIFY(!outcome.Ok);
  // The echo reached the text, masked; no form of it and no piece of a cut.
  QVERIFY2(outcome.Text.contains(QLatin1String("***")), qPrintable(outcome.Text));
  for (const QByteArray &leak : leaks)
    QVERIFY2(!outcome.Text.contains(QString::fromLatin1(leak)), qPrintable(outcome.Text));
  // No server errors means the client's commands matched the script up to the echoed reply.
  QVERIFY2(server.Errors().isEmpty(), qPrintable(server.Errors().join('\n')));
}

void TestHostile::secretsMasked_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QByteArray>("password");
  QTest::addColumn<TScript>("script");
  QTest::addColumn<QByteArrayList>("leaks"); // none of these may show
  // The raw string keeps the quote and backslash literal.
  const QByteArray odd = R"(Ab"c\d/Ef?)";
  // The same password with a backslash before the quote and before the backslash, as an IMAP
  // quoted string carries it.
  const QByteArray escaped = R"(Ab\"c\\d/Ef?)";
  const QByteArray upper = "Ab%22c%5Cd%2FEf%3F";
  // Differs from upper only in the case of the hex digits, so each case is checked separately.
  const QByteArray lower = "Ab%22c%5cd%2fEf%3f";
  // "Ab\"c" is the password up to its backslash, so a text cut at the escape would still be
  // caught.
  const QByteArrayList all{odd, escaped, upper, lower, "Ab\"c"};
  // A refused CAPA sends the client straight to USER. PASS carries odd unescaped, and only the
  // refusal text varies per row.
  const auto pop3Refused = [&](const QByteArray &reply) {
    return TScript()
        .Send({"+OK"})
        .Expect("CAPA", {"-ERR"})
        .Expect("USER " + Login, {"+OK"})
        .Expect("PASS " + odd, {reply});
  };
  // The greeting is whitespace up to the password, which straddles byte
  // 4096: a text cut there before masking would start with "Sup3r-".
  QTest::newRow("greeting, password across the 4096-byte cut")
      << int(kPop3Test) << Password << TScript().Send({QByteArray(4090, ' ') + Password}).Hold()
      << QByteArrayList{Password, Password.left(6), Password.left(3)};
  // The BYE greeting carries the raw password before any command is sent.
  QTest::newRow("IMAP greeting echoes the password")
      << int(kImapTest) << odd << TScript().Send({"* BYE not today " + odd}).Hold() << all;
  // The LOGIN refusal quotes both login and password, the password in escaped form.
  QTest::newRow("IMAP LOGIN reply, quoted with escapes")
      << int(kImapTest) << odd
      << ImapGreeted().ExpectMatch("A\\d+ LOGIN .*", {"$TAG NO [AUTHENTICATIONFAILED] LOGIN \"" +
                                                      Login + "\" \"" + escaped + "\""})
      << all;
  QTest::newRow("POP3 PASS reply, percent-encoded upper case")
      << int(kPop3Test) << odd << pop3Refused("-ERR no such pass " + upper) << all;
  QTest::newRow("POP3 PASS reply, percent-encoded lower case")
      << int(kPop3Test) << odd << pop3Refused("-ERR no such pass " + lower) << all;
  // The password is 11 bytes, so its padded Base64 ends in one "=". The leak list adds the
  // unpadded form, which also matches inside the padded one.
  QTest::newRow("SMTP AUTH reply, every form at once")
      << int(kSmtpForward) << odd
      << SmtpGreeted()
             .Expect("AUTH LOGIN", {"334 "})
             .Expect(Login.toBase64(), {"334 "})
             .Expect(odd.toBase64(),
                     {"535 " + escaped + " " + lower + " " + upper + " " + odd.toBase64()})
             .Expect("QUIT", {"221"})
      << (all + QByteArrayList{odd.toBase64(QByteArray::OmitTrailingEquals)});
}

// serverTls chooses the certificates through ServerTls and security goes into Account, all under
// the shortened limits from init().
void TestHostile::table() {
  QFETCH(int, kind);
  QFETCH(TScript, script);
  QFETCH(int, serverTls);
  QFETCH(int, security);
  QFETCH(bool, ok);
  QFETCH(QString, text);
  QFETCH(int, boundMs);
  TScriptedServer server(script, ServerTls(static_cast<TServerTls>(serverTls)));
  const TOutcome outcome =
      RunCheck(*FContext, static_cast<TKind>(kind), Account(server.Port(), security));
  Verify(outcome, ok, text, boundMs);
}

// One slow server per protocol at the real limits, run side by side: each
// drips without ever stalling a single read for long, so only the deadline of
// the whole reply ends it (POP3 10 s, IMAP and SMTP 30 s).
void TestHostile::realTimeLimits() {
  // One context each: the three run side by side, at the real limits.
  TCheckContext pop3Context(Trusting()), imapContext(Trusting()), smtpContext(Trusting());
  // Each context is built from Trusting() alone, without the shortening init() applies to
  // FContext.
  TScriptedServer pop3(TScript().Send({"+OK ready"}).Expect("CAPA").Repeat("+", 2000));
  TScriptedServer imap(ImapSearched()
                           .ExpectMatch("A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)")
                           .Repeat("* OK still here\r\n", 5000));
  TScriptedServer smtp(TScript().Send({"220 ready"}).ExpectMatch("EHLO \\S+").Repeat("250-", 5000));
  // The lambdas capture the servers and contexts by reference. That holds because get() below
  // waits for all three before they go out of scope.
  auto pop3Check = std::async(std::launch::async, [&] {
    return RunCheck(pop3Context, kPop3Test, Account(pop3.Port(), asNone));
  });
  auto imapCheck = std::async(std::launch::async, [&] {
    return RunCheck(imapContext, kImapScan, Account(imap.Port(), asNone));
  });
  auto smtpCheck = std::async(std::launch::async, [&] {
    return RunCheck(smtpContext, kSmtpTest, Account(smtp.Port(), asNone));
  });
  // The three run in parallel, so the whole function waits about as long as the slowest, about 30
  // s, not the sum.
  const TOutcome p = pop3Check.get(), i = imapCheck.get(), s = smtpCheck.get();
  // Each check must end between just under its limit and 2 s past it: for POP3, between 9900 and
  // 12000 ms.
  Verify(p, false, QStringLiteral("within 10000 ms"), 12000);
  QVERIFY(p.ElapsedMs >= 9900);
  // An empty text skips the message check for the IMAP scan; only Ok, time and secrets are tested.
  Verify(i, false, QString(), 32000);
  QVERIFY(i.ElapsedMs >= 29900);
  Verify(s, false, QStringLiteral("within 30000 ms"), 32000);
  QVERIFY(s.ElapsedMs >= 29900);
}

void TestHostile::table_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<TScript>("script");
  QTest::addColumn<int>("serverTls");
  QTest::addColumn<int>("security");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("text"); // part of the error or warning text
  QTest::addColumn<int>("boundMs");
  // Values are streamed in the same order as the addColumn calls, which QTest requires. Unset
  // arguments default to 2500 ms, no server TLS and a plain account.
  const auto row = [](const char *name, TKind kind, const TScript &script, bool ok,
                      const QString &text, int boundMs = 2500, TServerTls tls = stNone,
                      TAccountSecurity security = asNone) {
    QTest::newRow(name) << int(kind) << script << int(tls) << int(security) << ok << text
                        << boundMs;
  };
  // 2 << 20 is 2097152 bytes, 2 MiB, twice the 1 MiB limit the endless-greeting row names.
  const QByteArray huge(2 << 20, 'x');
  // NUL bytes, an unknown charset, a broken encoded word, bytes that are no
  // UTF-8 and control characters, in one header.
  static const char oddRaw[] = "From: =?x-unknown?Q?N=FCl?= <a@example.org>\r\nSubject: nul\0byte "
                               "=?UTF-8?B?////?= \xff\xfe caf\xe9\r\nX-Bad: \x01\x02\r\n\r\n";
  // The explicit size keeps the NUL after "nul"; building from the pointer alone would stop there.
  // The minus one drops the literal's terminating NUL.
  const QByteArray oddHeader(oddRaw, sizeof oddRaw - 1);

  // POP3
  row("POP3 no greeting", kPop3Test, TScript().Hold(), false, "timed out");
  row("POP3 greeting refused", kPop3Test, TScript().Send({"-ERR busy"}).Hold(), false,
      "refused the connection: -ERR busy");
  row("POP3 garbage greeting", kPop3Test, TScript().Send({"\x01\x02 hello"}).Hold(), false,
      "refused the connection");
  row("POP3 endless greeting line", kPop3Test, TScript().SendRaw("+OK " + huge).Hold(), false,
      "longer than 1 MiB");
  row("POP3 greeting drips", kPop3Test, TScript().Repeat("+", 100), false, "No complete reply");
  row("POP3 endless CAPA", kPop3Test,
      TScript().Send({"+OK"}).Expect("CAPA", {"+OK"}).Repeat("X-CAPABILITY-LINE\r\n", 0), false,
      "larger than 65536 bytes");
  // The USER refusal echoes the login, which must come out as ***.
  row("POP3 USER refused, login echoed", kPop3Test,
      TScript()
          .Send({"+OK"})
          .Expect("CAPA", {"-ERR"})
          .Expect("USER " + Login, {"-ERR no user " + Login}),
      false, "-ERR no user ***");
  // The control row: Ok must be true and any text is accepted.
  row("POP3 well-behaved server (control)", kPop3Test, Pop3In().Expect("QUIT", {"+OK"}).Hold(),
      true, "");
  row("POP3 PASS refused with echo", kPop3Test,
      TScript()
          .Send({"+OK"})
          .Expect("CAPA", {"-ERR"})
          .Expect("USER " + Login, {"+OK"})
          .Expect("PASS " + Password, {"-ERR wrong password " + Password})
          .Expect("QUIT", {"+OK"}),
      false, "-ERR wrong password ***");
  row("POP3 silence after PASS", kPop3Test,
      TScript().Send({"+OK"}).Expect("CAPA", {"-ERR"}).Expect("USER " + Login, {"+OK"}).Hold(),
      false, "timed out");
  // The scan rows with "" require only failure, a time under 2500 ms and no secret in the text.
  row("POP3 STAT refused", kPop3Scan, Pop3In().Expect("STAT", {"-ERR locked"}).Expect("QUIT"),
      false, "");
  // 4000000000 exceeds 2147483647, the largest signed 32-bit value.
  row("POP3 STAT huge count", kPop3Scan,
      Pop3In().Expect("STAT", {"+OK 4000000000 0"}).Expect("QUIT"), false, "");
  row("POP3 STAT garbage", kPop3Scan, Pop3In().Expect("STAT", {"+OK lots"}).Expect("QUIT"), false,
      "");
  row("POP3 TOP refused", kPop3Scan,
      Pop3In().Expect("STAT", {"+OK 1 10"}).Expect("TOP 1 0", {"-ERR no"}).Expect("QUIT"), false,
      "");
  row("POP3 TOP drips a line every 100 ms", kPop3Scan,
      Pop3In().Expect("STAT", {"+OK 1 10"}).Expect("TOP 1 0", {"+OK"}).Repeat("X-Drip: 1\r\n", 100),
      false, "");
  row("POP3 TOP never ends", kPop3Scan,
      Pop3In().Expect("STAT", {"+OK 1 10"}).Expect("TOP 1 0", {"+OK"}).Repeat("X: y\r\n", 0), false,
      "", 5000);
  row("POP3 closed inside TOP", kPop3Scan,
      Pop3In().Expect("STAT", {"+OK 1 10"}).Expect("TOP 1 0", {"+OK", "Subject: half"}).Close(),
      false, "");
  // A header with bytes that do not decode must still let the scan succeed.
  row("POP3 NUL bytes and bad encodings in the header", kPop3Scan,
      Pop3In()
          .Expect("STAT", {"+OK 1 10"})
          .Expect("TOP 1 0", {"+OK"})
          .SendRaw(oddHeader + ".\r\n")
          .Expect("QUIT", {"+OK"}),
      true, "");
  row("POP3 plain server, TLS account", kPop3Test, TScript().Send({"+OK ready"}).Hold(), false,
      "TLS", 2500, stNone, asSSLTLS);
  // The client expects a plain greeting while the server speaks TLS from the start; the row
  // expects the check to end in a timeout.
  row("POP3 TLS server, plain account", kPop3Test, TScript().Send({"+OK ready"}), false,
      "timed out", 2500, stGood, asNone);
  row("POP3 self-signed certificate", kPop3Test, Pop3In(), false, "failed verification", 2500,
      stSelfSigned, asSSLTLS);
  row("POP3 expired certificate", kPop3Test, Pop3In(), false, "expired", 2500, stExpired, asSSLTLS);
  row("POP3 certificate for another host", kPop3Test, Pop3In(), false, "mismatch", 2500,
      stOtherHost, asSSLTLS);
  // CAPA lists only USER, so a STARTTLS account must stop before sending credentials.
  row("POP3 STARTTLS account, STLS not offered", kPop3Test,
      TScript().Send({"+OK"}).Expect("CAPA", {"+OK", "USER", "."}).Expect("QUIT", {"+OK"}), false,
      "does not offer STLS", 2500, stStartTls, asSTARTTLS);

  // IMAP
  row("IMAP no greeting", kImapTest, TScript().Hold(), false, "timed out");
  row("IMAP greeting BYE", kImapTest, TScript().Send({"* BYE go away"}), false,
      "refused the connection: BYE go away");
  row("IMAP garbage greeting", kImapTest, TScript().Send({"hello there"}).Hold(), false,
      "Protocol error");
  // A BAD reply to CAPABILITY must not end the check; login and SELECT still succeed.
  row("IMAP CAPABILITY answered BAD", kImapTest,
      TScript()
          .Send({"* OK"})
          .ExpectMatch("A\\d+ CAPABILITY", {"$TAG BAD what"})
          .ExpectMatch("A\\d+ LOGIN .*", {"$TAG OK"})
          .ExpectMatch("A\\d+ SELECT \"INBOX\"", {"$TAG OK"})
          .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}),
      true, "");
  row("IMAP LOGIN NO, secrets echoed", kImapTest,
      ImapGreeted().ExpectMatch("A\\d+ LOGIN .*",
                                {"$TAG NO [AUTHENTICATIONFAILED] " + Login + " / " + Password}),
      false, "NO [AUTHENTICATIONFAILED] *** / ***");
  row("IMAP LOGIN BAD", kImapTest, ImapGreeted().ExpectMatch("A\\d+ LOGIN .*", {"$TAG BAD"}), false,
      "BAD");
  row("IMAP SELECT NO", kImapTest,
      ImapGreeted()
          .ExpectMatch("A\\d+ LOGIN .*", {"$TAG OK"})
          .ExpectMatch("A\\d+ SELECT \"INBOX\"", {"$TAG NO no such box"})
          .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}),
      false, "");
  // Lines of 60000 bytes, each an untagged OK, with 5000 ms allowed instead of 2500.
  row("IMAP untagged flood on CAPABILITY", kImapTest,
      TScript()
          .Send({"* OK"})
          .ExpectMatch("A\\d+ CAPABILITY")
          .Repeat("* OK " + QByteArray(60000, 'n') + "\r\n", 0),
      false, "untagged IMAP data", 5000);
  // 3145728 is 3 × 1048576 bytes, announced as a literal and never sent.
  row("IMAP 3 MiB literal in CAPABILITY", kImapTest,
      TScript().Send({"* OK"}).ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY {3145728}"}).Hold(),
      false, "IMAP response larger than");
  row("IMAP silence after LOGIN", kImapTest, ImapGreeted().ExpectMatch("A\\d+ LOGIN .*").Hold(),
      false, "timed out");
  row("IMAP SEARCH answered NO", kImapScan,
      ImapIn()
          .ExpectMatch("A\\d+ UID SEARCH UNSEEN", {"$TAG NO busy"})
          .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}),
      false, "");
  // A refused header fetch still leaves the scan successful, with nothing listed.
  row("IMAP header FETCH answered NO", kImapScan,
      ImapSearched()
          .ExpectMatch("A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)", {"$TAG NO gone"})
          .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}),
      true, "");
  row("IMAP FETCH answered by * OK every 100 ms", kImapScan,
      ImapSearched()
          .ExpectMatch("A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)")
          .Repeat("* OK still here\r\n", 100),
      false, "");
  // 999999999999 is far beyond 256 MiB, which is 268435456 bytes.
  row("IMAP literal beyond 256 MiB", kImapScan,
      ImapSearched()
          .ExpectMatch("A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)",
                       {"* 1 FETCH (BODY[HEADER] {999999999999}"})
          .Hold(),
      false, "");
  // The literal announces 100 bytes but only 16 arrive before the server holds.
  row("IMAP literal shorter than announced", kImapScan,
      ImapSearched()
          .ExpectMatch("A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)",
                       {"* 1 FETCH (BODY[HEADER] {100}"})
          .SendRaw("Subject: short\r\n")
          .Hold(),
      false, "");
  // 200 opening and 200 closing parentheses inside FLAGS, plus the outer pair.
  row("IMAP nesting 200 deep", kImapScan,
      ImapSearched().ExpectMatch(
          "A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)",
          {"* 1 FETCH (FLAGS " + QByteArray(200, '(') + QByteArray(200, ')') + ")", "$TAG OK"}),
      false, "");
  row("IMAP BYE in the middle of a reply", kImapScan,
      ImapSearched()
          .ExpectMatch("A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)", {"* BYE shutting down"})
          .Close(),
      false, "");
  row("IMAP huge EXISTS, then the server leaves", kImapScan,
      ImapIn(2000000000).ExpectMatch("A\\d+ UID SEARCH UNSEEN", {"* SEARCH 1", "$TAG OK"}).Close(),
      false, "");
  row("IMAP garbage instead of a FETCH reply", kImapScan,
      ImapSearched()
          .ExpectMatch("A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)",
                       {"* 1 FETCH (FLAGS (\\Seen) \"unterminated"})
          .Hold(),
      false, "");
  // The literal carries oddHeader with its NUL byte, and the scan must still succeed.
  row("IMAP NUL bytes and bad encodings in the header", kImapScan,
      ImapSearched()
          .ExpectMatch("A\\d+ UID FETCH 1 \\(UID BODY.PEEK\\[HEADER\\]\\)",
                       {"* 1 FETCH (UID 1 BODY[HEADER] " + Literal(oddHeader) + ")", "$TAG OK"})
          .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}),
      true, "");
  row("IMAP plain server, TLS account", kImapTest, TScript().Send({"* OK"}).Hold(), false, "TLS",
      2500, stNone, asSSLTLS);
  row("IMAP TLS server, plain account", kImapTest, TScript().Send({"* OK"}), false, "timed out",
      2500, stGood, asNone);
  row("IMAP certificate for another host", kImapTest, ImapIn(), false, "mismatch", 2500,
      stOtherHost, asSSLTLS);
  row("IMAP STARTTLS refused", kImapTest,
      TScript()
          .Send({"* OK"})
          .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1 STARTTLS", "$TAG OK"})
          .ExpectMatch("A\\d+ STARTTLS", {"$TAG NO not today"})
          .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}),
      false, "refused STARTTLS", 2500, stStartTls, asSTARTTLS);

  // SMTP
  row("SMTP no greeting", kSmtpTest, TScript().Hold(), false, "timed out");
  row("SMTP greeting 554", kSmtpTest, TScript().Send({"554 go away"}).Expect("QUIT"), false,
      "refused the connection: 554 go away");
  row("SMTP EHLO and HELO refused", kSmtpTest,
      TScript()
          .Send({"220 hi"})
          .ExpectMatch("EHLO \\S+", {"502 no"})
          .ExpectMatch("HELO \\S+", {"502 no"})
          .Expect("QUIT"),
      false, "refused EHLO and HELO");
  // Each 1000-byte line is a 250- continuation, so the reply never reaches a final line.
  row("SMTP endless EHLO reply", kSmtpTest,
      TScript()
          .Send({"220 hi"})
          .ExpectMatch("EHLO \\S+")
          .Repeat("250-" + QByteArray(1000, 'm') + "\r\n", 0),
      false, "longer than 64 KiB");
  row("SMTP EHLO reply drips", kSmtpTest,
      TScript().Send({"220 hi"}).ExpectMatch("EHLO \\S+").Repeat("250-x\r\n", 100), false,
      "No complete reply");
  // The password appears in unpadded Base64; both it and the login must be masked.
  row("SMTP greeting echoes the secrets", kSmtpTest,
      TScript()
          .Send({"554 " + Login + " " + Password.toBase64(QByteArray::OmitTrailingEquals)})
          .Expect("QUIT"),
      false, "refused the connection: 554 *** ***");
  // One reply echoes the PLAIN blob and the other the percent-encoded password; the expected text
  // names the 502 reply masked as ***.
  row("SMTP EHLO and HELO replies echo the secrets", kSmtpTest,
      TScript()
          .Send({"220 hi"})
          .ExpectMatch("EHLO \\S+", {"502 " + PlainBlob()})
          .ExpectMatch("HELO \\S+", {"502 " + QByteArray(Password).toPercentEncoding()})
          .Expect("QUIT"),
      false, "refused EHLO and HELO: 502 ***");
  // The refusal carries padded Base64 of the password and the raw login.
  row("SMTP refused STARTTLS echoes the secrets", kSmtpTest,
      TScript()
          .Send({"220 hi"})
          .ExpectMatch("EHLO \\S+", {"250-hi", "250 STARTTLS"})
          .Expect("STARTTLS", {"454 " + Password.toBase64() + " " + Login})
          .Expect("QUIT"),
      false, "refused STARTTLS: 454 *** ***", 2500, stStartTls, asSTARTTLS);
  row("SMTP garbage reply", kSmtpTest, TScript().Send({"hello?"}).Hold(), false, "Protocol error");
  row("SMTP AUTH refused, Base64 forms echoed", kSmtpForward,
      SmtpGreeted()
          .Expect("AUTH LOGIN", {"334 "})
          .Expect(Login.toBase64(), {"334 "})
          .Expect(Password.toBase64(),
                  {"535 rejected " + Login.toBase64() + " " + Password.toBase64()})
          .Expect("QUIT", {"221"}),
      false, "535 rejected *** ***");
  row("SMTP MAIL FROM refused", kSmtpForward,
      SmtpIn().Expect("MAIL FROM:<me@example.net>", {"550 not you"}).Expect("QUIT", {"221"}), false,
      "550 not you");
  row("SMTP RCPT refused, login echoed", kSmtpForward,
      SmtpIn()
          .Expect("MAIL FROM:<me@example.net>", {"250 OK"})
          .Expect("RCPT TO:<me@example.org>", {"550 " + Login + " may not relay"})
          .Expect("QUIT", {"221"}),
      false, "550 *** may not relay");
  row("SMTP DATA refused", kSmtpForward,
      SmtpIn()
          .Expect("MAIL FROM:<me@example.net>", {"250 OK"})
          .Expect("RCPT TO:<me@example.org>", {"250 OK"})
          .Expect("DATA", {"554 no"})
          .Expect("QUIT", {"221"}),
      false, "554 no");
  // ExpectData takes the replies sent after the message body ends; here a 554 refusal follows.
  row("SMTP end of DATA refused", kSmtpForward,
      SmtpToData().ExpectData({"554 5.7.1 spam"}).Expect("QUIT", {"221"}), false, "554 5.7.1 spam");
  row("SMTP silence after the end of DATA", kSmtpForward, SmtpToData().ExpectData({}).Hold(), false,
      "timed out");
  row("SMTP plain server, TLS account", kSmtpTest, TScript().Send({"220 hi"}).Hold(), false, "TLS",
      2500, stNone, asSSLTLS);
  row("SMTP self-signed certificate", kSmtpTest, SmtpGreeted(), false, "failed verification", 2500,
      stSelfSigned, asSSLTLS);
  // The 250 line arrives together with the 220 go-ahead before any handshake, and the check must
  // refuse to continue.
  row("SMTP STARTTLS data injected after the go-ahead", kSmtpTest,
      TScript()
          .Send({"220 hi"})
          .ExpectMatch("EHLO \\S+", {"250-hi", "250 STARTTLS"})
          .Expect("STARTTLS", {"220 go", "250 AUTH LOGIN"})
          .Hold(),
      false, "sent data after agreeing to start TLS", 2500, stStartTls, asSTARTTLS);
}

// The application object exists before any test runs. home is destroyed after test, when main
// returns.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  TTempHome home;
  TestHostile test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_hostile.moc"
