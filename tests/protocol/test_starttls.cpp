/*
 * Checks that STARTTLS is honoured for POP3, IMAP and SMTP. The plain conversation must upgrade to
 * TLS before any login, the capabilities must be read again afterwards, and every failed upgrade
 * must end the connection without sending credentials. initTestCase builds a test CA in a
 * temporary directory once; init then gives each test a fresh TCheckContext that trusts that CA.
 * Each script runs in a TScriptedServer paired with a TScriptedTls from StartTlsOnly. Tests then
 * compare the received lines, or use ConnectText and CarriesLogin to check the error text and that
 * no credential form went out.
 */
#include "ProtocolTest.h"
#include "core/Error.h"
#include "mail/imap/ImapClient.h"
#include "mail/message/MailMessage.h"
#include "mail/transport/MailStream.h"
#include "mail/pop3/Pop3Client.h"
#include "mail/smtp/SmtpClient.h"
#include "support/TestCertificates.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Every form in which the test account's login could travel.
bool CarriesLogin(const QByteArrayList &received) {
  // Any substring match counts, across every received line. The checks use the plain and Base64
  // forms of "user" and "secret", the credentials the POP3 and IMAP scripts expect in USER, PASS
  // and LOGIN.
  for (const QByteArray &line : received)
    for (const QByteArray &secret :
         {QByteArray("user"), QByteArray("secret"), QByteArray("user").toBase64(),
          QByteArray("secret").toBase64()})
      if (line.contains(secret))
        return true;
  return false;
}

// Connects with the client of the recipe; the error text, or "" on success.
QString ConnectText(TCheckContext &context, int recipe, const TAccountItemData &account) {
  // The recipe picks the client. POP3 and IMAP connect and sign off; any other value runs the SMTP
  // client, which also authenticates so that an offered AUTH would be tried. Only TMailError is
  // caught, so any other exception passes up to the test.
  try {
    if (recipe == asPOP3) {
      TPop3Client client(context, account);
      client.Connect();
      client.Quit();
    } else if (recipe == asIMAP) {
      TImapClient client(context, account);
      client.Connect();
      client.Logout();
    } else {
      TSmtpClient client(context, account);
      client.Connect();
      client.Authenticate();
      client.Quit();
    }
  } catch (const TMailError &error) {
    return error.Message();
  }
  return QString();
}

// Minimal message for the SMTP forward test. With an empty recipient list, its To header supplies
// the envelope recipient.
const QByteArray Retrieved = "From: Alice <alice@example.org>\r\nTo: bob@example.org\r\n"
                             "Subject: Hello\r\n\r\nbody\r\n";

} // namespace

class TestStartTls : public QObject {
  Q_OBJECT
  std::unique_ptr<TCheckContext> FContext;

  // Holds the generated certificate files for as long as the test object lives.
  QTemporaryDir FDir;
  TTestCertificates FCerts;

  // Uses the server certificate by default. otherHost switches to the other certificate and key,
  // which the client must fail to verify for this host.
  TScriptedTls StartTlsOnly(bool otherHost = false) const {
    TScriptedTls tls{otherHost ? FCerts.OtherCert : FCerts.ServerCert,
                     otherHost ? FCerts.OtherKey : FCerts.ServerKey};
    tls.StartTlsOnly = true;
    return tls;
  }

  // Every account targets "localhost" with STARTTLS security, so the upgrade happens on the
  // configured port.
  static TAccountItemData Account(int port) {
    TAccountItemData account = TestAccount(port);
    account.HostName = QStringLiteral("localhost");
    account.Security = asSTARTTLS;
    return account;
  }

private slots:
  void initTestCase() {
    QVERIFY(FDir.isValid());
    // Runs once for all tests. FCerts keeps the paths that init and StartTlsOnly read.
    FCerts = MakeTestCa(FDir.path());
  }

  void init() {
    // QTest calls init before every test function and every data row, so no client state carries
    // over. ExtraCaFile lets the client verify the test server's certificate.
    FContext = std::make_unique<TCheckContext>();
    FContext->Settings.ExtraCaFile = FCerts.CaFile;
  }

  // The upgrade on the configured port, then the capabilities read again
  // (the lists before and after TLS differ) and the login under TLS only.
  void connectionTestsUpgradeFirst_data() {
    // The lines the server must have received, after IMAP tags are stripped and each SMTP EHLO
    // line is replaced by "hi".
    QTest::addColumn<int>("recipe");
    QTest::addColumn<TScript>("script");
    QTest::addColumn<QByteArrayList>("expected");
    // POP3 upgrades with STLS. The second CAPA lists USER and TOP, and only then are USER and PASS
    // sent.
    QTest::newRow("POP3") << int(asPOP3)
                          << TScript()
                                 .Send({"+OK ready"})
                                 .Expect("CAPA", {"+OK", "STLS", "."})
                                 .Expect("STLS", {"+OK begin TLS"})
                                 .StartTls()
                                 .Expect("CAPA", {"+OK", "USER", "TOP", "."})
                                 .Expect("USER user", {"+OK"})
                                 .Expect("PASS secret", {"+OK in"})
                                 .Expect("QUIT", {"+OK"})
                          << QByteArrayList{"CAPA",      "STLS",        "CAPA",
                                            "USER user", "PASS secret", "QUIT"};
    // IMAP announces LOGINDISABLED before TLS, so LOGIN is allowed only after the upgrade. The
    // connection test also selects INBOX.
    QTest::newRow("IMAP")
        << int(asIMAP)
        << TScript()
               .Send({"* OK ready"})
               .ExpectMatch("A\\d+ CAPABILITY",
                            {"* CAPABILITY IMAP4rev1 STARTTLS LOGINDISABLED", "$TAG OK"})
               .ExpectMatch("A\\d+ STARTTLS", {"$TAG OK begin TLS"})
               .StartTls()
               .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1 AUTH=PLAIN", "$TAG OK"})
               .ExpectMatch("A\\d+ LOGIN \"user\" \"secret\"", {"$TAG OK"})
               .ExpectMatch("A\\d+ SELECT \"INBOX\"", {"$TAG OK"})
               .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"})
        << QByteArrayList{"CAPABILITY",       "STARTTLS", "CAPABILITY", "LOGIN \"user\" \"secret\"",
                          "SELECT \"INBOX\"", "LOGOUT"};
    // The SMTP connection test sends no AUTH even though AUTH LOGIN is offered after TLS; it goes
    // straight to QUIT.
    QTest::newRow("SMTP") << int(asSMTP)
                          << TScript()
                                 .Send({"220 ready"})
                                 .ExpectMatch("EHLO \\S+", {"250-hi", "250 STARTTLS"})
                                 .Expect("STARTTLS", {"220 go ahead"})
                                 .StartTls()
                                 .ExpectMatch("EHLO \\S+", {"250-hi", "250 AUTH LOGIN"})
                                 .Expect("QUIT", {"221 bye"})
                          << QByteArrayList{"hi", "STARTTLS", "hi", "QUIT"};
  }

  void connectionTestsUpgradeFirst() {
    QFETCH(int, recipe);
    QFETCH(TScript, script);
    QFETCH(QByteArrayList, expected);
    TScriptedServer server(script, StartTlsOnly());
    const TAccountItemData account = Account(server.Port());
    if (recipe == asPOP3)
      QVERIFY(TestPOP3Connection(*FContext, account));
    else if (recipe == asIMAP)
      QVERIFY(TestIMAPConnection(*FContext, account));
    else
      QVERIFY(TestSMTPConnection(*FContext, account));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QByteArrayList received = server.Received();
    // Tag numbers come from the client, so they are removed before comparing.
    if (recipe == asIMAP)
      received = WithoutTags(received);
    // EHLO carries the client's host name, which can vary, so each EHLO line is replaced by a
    // fixed token.
    if (recipe == asSMTP)
      for (QByteArray &line : received)
        if (line.startsWith("EHLO "))
          line = "hi";
    QCOMPARE(received, expected);
  }

  // What the server offers after TLS decides: AUTH only offered then is used,
  // AUTH only offered before is not.
  void forwardUsesTheCapabilitiesAfterTls_data() {
    QTest::addColumn<bool>("authBefore");
    QTest::addColumn<bool>("authAfter");
    QTest::newRow("AUTH offered after TLS only") << false << true;
    QTest::newRow("AUTH offered before TLS only") << true << false;
  }

  void forwardUsesTheCapabilitiesAfterTls() {
    QFETCH(bool, authBefore);
    QFETCH(bool, authAfter);
    // STARTTLS is always offered before TLS; AUTH appears only in the row that offers it before
    // the upgrade.
    QByteArrayList before{"250-hi", "250-STARTTLS"};
    if (authBefore)
      before << "250-AUTH LOGIN";
    before << "250 8BITMIME";
    TScript script =
        TScript()
            .Send({"220 ready"})
            .ExpectMatch("EHLO \\S+", before)
            .Expect("STARTTLS", {"220 go ahead"})
            .StartTls()
            .ExpectMatch("EHLO \\S+", {"250-hi", authAfter ? "250 AUTH LOGIN" : "250 SIZE"});
    // AUTH LOGIN is expected only when the second EHLO reply offers it. A client acting on the
    // first list would send or skip AUTH against the script, and the server would record an error.
    if (authAfter)
      script.Expect("AUTH LOGIN", {"334 "})
          .Expect("dXNlcg==", {"334 "})
          .Expect("c2VjcmV0", {"235 ok"});
    script.Expect("MAIL FROM:<me@example.net>", {"250 OK"})
        .Expect("RCPT TO:<bob@example.org>", {"250 OK"})
        .Expect("DATA", {"354 go"})
        .ExpectData({"250 queued"})
        .Expect("QUIT", {"221 bye"});
    TScriptedServer server(script, StartTlsOnly());
    auto message = TMailMessage::Parse(Retrieved);
    TRecordingWarning warning;
    // The From setting becomes MAIL FROM. The recipient list is empty, so the To header gives bob
    // as the only RCPT.
    QVERIFY(ForwardEMail(*FContext, Account(server.Port()), "me@example.net", QString(), *message,
                         warning));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(warning.Texts, QStringList());
  }

  // Never a fall back to plain text: no offer, a refusal, a PREAUTH greeting
  // or a failed handshake end the connection before any login is sent.
  void noUpgradeNoLogin_data() {
    QTest::addColumn<int>("recipe");
    QTest::addColumn<TScript>("script");
    QTest::addColumn<bool>("otherHost");
    QTest::addColumn<QString>("error");
    // Hold keeps the server silent after its replies, so the client has to end the connection
    // itself.
    QTest::newRow("POP3 STLS not offered")
        << int(asPOP3) << TScript().Send({"+OK"}).Expect("CAPA", {"+OK", "USER", "."}).Hold()
        << false << "does not offer STLS";
    // A refused CAPA is treated the same as no STLS offer.
    QTest::newRow("POP3 CAPA refused")
        << int(asPOP3) << TScript().Send({"+OK"}).Expect("CAPA", {"-ERR no"}).Hold() << false
        << "does not offer STLS";
    QTest::newRow("POP3 STLS refused") << int(asPOP3)
                                       << TScript()
                                              .Send({"+OK"})
                                              .Expect("CAPA", {"+OK", "STLS", "."})
                                              .Expect("STLS", {"-ERR not now"})
                                              .Hold()
                                       << false << "refused STLS: -ERR not now";
    // The handshake uses the other host's certificate, so verification must fail before USER is
    // sent.
    QTest::newRow("POP3 certificate for another host") << int(asPOP3)
                                                       << TScript()
                                                              .Send({"+OK"})
                                                              .Expect("CAPA", {"+OK", "STLS", "."})
                                                              .Expect("STLS", {"+OK"})
                                                              .StartTls()
                                                              .Hold()
                                                       << true << "failed verification";
    QTest::newRow("IMAP STARTTLS not offered")
        << int(asIMAP)
        << TScript()
               .Send({"* OK"})
               .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1", "$TAG OK"})
               .Hold()
        << false << "does not offer STARTTLS";
    QTest::newRow("IMAP STARTTLS refused")
        << int(asIMAP)
        << TScript()
               .Send({"* OK"})
               .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1 STARTTLS", "$TAG OK"})
               .ExpectMatch("A\\d+ STARTTLS", {"$TAG BAD not now"})
               .Hold()
        << false << "refused STARTTLS: BAD not now";
    // A PREAUTH greeting leaves no step at which to upgrade, and the client refuses it.
    QTest::newRow("IMAP PREAUTH") << int(asIMAP) << TScript().Send({"* PREAUTH welcome"}).Hold()
                                  << false << "PREAUTH";
    QTest::newRow("SMTP STARTTLS not offered")
        << int(asSMTP)
        << TScript().Send({"220 hi"}).ExpectMatch("EHLO \\S+", {"250-hi", "250 AUTH LOGIN"}).Hold()
        << false << "does not offer STARTTLS";
    QTest::newRow("SMTP STARTTLS refused")
        << int(asSMTP)
        << TScript()
               .Send({"220 hi"})
               .ExpectMatch("EHLO \\S+", {"250-hi", "250 STARTTLS"})
               .Expect("STARTTLS", {"454 TLS not available"})
               .Hold()
        << false << "refused STARTTLS: 454 TLS not available";
    // Unlike the plain SMTP connection test, a refused EHLO does not lead to a HELO attempt; it
    // ends the connection.
    QTest::newRow("SMTP EHLO refused, no HELO")
        << int(asSMTP) << TScript().Send({"220 hi"}).ExpectMatch("EHLO \\S+", {"502 no"}).Hold()
        << false << "refused EHLO";
  }

  void noUpgradeNoLogin() {
    QFETCH(int, recipe);
    QFETCH(TScript, script);
    QFETCH(bool, otherHost);
    QFETCH(QString, error);
    TScriptedServer server(script, StartTlsOnly(otherHost));
    const QString text = ConnectText(*FContext, recipe, Account(server.Port()));
    // Each row's expected text only has to appear somewhere in the error message.
    QVERIFY2(text.contains(error), qPrintable(text));
    QVERIFY(server.WaitFinished());
    // On failure, the received lines joined by "|" show what went out.
    QVERIFY2(!CarriesLogin(server.Received()), server.Received().join('|').constData());
  }

  // Replies placed behind the go-ahead would be read as if they came under
  // TLS: the connection fails instead.
  void dataInjectedAfterGoAhead_data() {
    QTest::addColumn<int>("recipe");
    QTest::addColumn<TScript>("script");
    // In each script, one extra line follows the go-ahead within the same reply, before any
    // handshake.
    QTest::newRow("POP3") << int(asPOP3)
                          << TScript()
                                 .Send({"+OK"})
                                 .Expect("CAPA", {"+OK", "STLS", "."})
                                 .Expect("STLS", {"+OK", "+OK injected"})
                                 .Hold();
    QTest::newRow("IMAP") << int(asIMAP)
                          << TScript()
                                 .Send({"* OK"})
                                 .ExpectMatch("A\\d+ CAPABILITY",
                                              {"* CAPABILITY IMAP4rev1 STARTTLS", "$TAG OK"})
                                 .ExpectMatch("A\\d+ STARTTLS",
                                              {"$TAG OK", "* CAPABILITY IMAP4rev1 AUTH=PLAIN"})
                                 .Hold();
    QTest::newRow("SMTP") << int(asSMTP)
                          << TScript()
                                 .Send({"220 hi"})
                                 .ExpectMatch("EHLO \\S+", {"250-hi", "250 STARTTLS"})
                                 .Expect("STARTTLS", {"220 go ahead", "250 AUTH LOGIN"})
                                 .Hold();
  }

  void dataInjectedAfterGoAhead() {
    QFETCH(int, recipe);
    QFETCH(TScript, script);
    TScriptedServer server(script, StartTlsOnly());
    const QString text = ConnectText(*FContext, recipe, Account(server.Port()));
    // All three protocols report the same error text.
    QVERIFY2(text.contains("sent data after agreeing to start TLS"), qPrintable(text));
    QVERIFY(server.WaitFinished());
    QVERIFY(!CarriesLogin(server.Received()));
  }
};

// Runs every private slot of TestStartTls through QTest with the given arguments. QTest::qExec
// returns zero when all of them pass.
int RunStartTlsTests(int argc, char **argv) {
  TestStartTls test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_starttls.moc"
