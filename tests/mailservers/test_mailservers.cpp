// End to end against real servers started here: Dovecot for POP3 and IMAP,
// aiosmtpd for SMTP, plain and implicit TLS, with a throwaway CA.

#include "core/Error.h"
#include "mail/imap/ImapClient.h"
#include "mail/transport/MailStream.h"
#include "mail/monitor/QueryEmails.h"
#include "support/DovecotServer.h"
#include "support/RecordingProxy.h"
#include "support/SmtpSink.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// One password for every user NewUser creates and every account Incoming builds; it contains a
// space, so each login in these tests carries that space through the clients' login commands.
const QString Password = QStringLiteral("s3cret pass");

// Builds a complete message with CRLF line ends and fixed To, Date and MIME headers, so every test
// reads the same header layout. extraHeaders is spliced in verbatim before Subject and must
// therefore end in CRLF itself, as the Cc line in forwardRetrievedMessage does. The body follows
// the blank line unchanged, with no dot-stuffing or encoding.
QByteArray MakeMessage(const QByteArray &from, const QByteArray &subject, const QByteArray &body,
                       const QByteArray &extraHeaders = {}) {
  static int number = 0;
  return "From: " + from + "\r\nTo: Me <me@example.org>\r\n" + extraHeaders +
         "Subject: " + subject + "\r\nDate: Mon, 2 Jun 2025 10:00:00 +0200\r\nMessage-ID: <" +
         QByteArray::number(++number) +
         "@test.example>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Content-Transfer-Encoding: 8bit\r\n\r\n" +
         body;
}

// Everything after the first blank line, or an empty array when there is none. For "A:
// b\r\n\r\nhi" indexOf returns 4 and mid(8) yields "hi". The tests compare bodies through this so
// that header rewriting by the forward does not affect the comparison.
QByteArray BodyOf(const QByteArray &raw) {
  const qsizetype end = raw.indexOf("\r\n\r\n");
  return end < 0 ? QByteArray() : raw.mid(end + 4);
}

// Every account points at localhost and is active. tls chooses implicit TLS (asSSLTLS) or no
// security (asNone). The STARTTLS tests set Security themselves after calling this.
TAccountItemData MakeAccount(TServerAccountType type, quint16 port, bool tls, const QString &login,
                             const QString &password) {
  TAccountItemData account;
  account.Active = true;
  account.HostName = QStringLiteral("localhost");
  account.Port = port;
  account.LoginName = login;
  account.Password = password;
  account.Security = tls ? asSSLTLS : asNone;
  account.SSLMethod = sslvSSLv23;
  account.ServerType = type;
  return account;
}

// Collects each forward warning text instead of showing it, so tests can assert how many warnings
// were raised and what they say.
class TRecordedWarnings : public TForwardWarning {
public:
  void ShowForwardWarning(const QString &text) override { Texts << text; }
  QStringList Texts;
};

} // namespace

// initTestCase starts one Dovecot for the whole run, and each test then creates its own user, so
// mailboxes never share messages. init gives each run a fresh check context that trusts the test
// CA. Outgoing mail goes to a TSmtpSink that each test starts locally and discards when the test
// returns.
class TestMailServers : public QObject {
  Q_OBJECT

private:
  // Users are numbered user1, user2 and so on. An empty string signals that AddUser failed, and
  // every test checks for it before using the name.
  QString NewUser() {
    const QString user = QStringLiteral("user%1").arg(++FUserCount);
    return FDovecot.AddUser(user, Password) ? user : QString();
  }
  // Chooses one of the four Dovecot listeners from the protocol and tls. Every type other than
  // asPOP3 gets an IMAP port.
  TAccountItemData Incoming(TServerAccountType type, bool tls, const QString &user) const {
    const quint16 port = type == asPOP3 ? (tls ? FDovecot.Pop3TlsPort() : FDovecot.Pop3Port())
                                        : (tls ? FDovecot.ImapTlsPort() : FDovecot.ImapPort());
    return MakeAccount(type, port, tls, user, Password);
  }

  // Held by pointer so that it is created inside initTestCase, where QVERIFY can check it, rather
  // than when the test object is constructed.
  std::unique_ptr<TTempHome> FHome;
  // Holds the generated CA, server and other-host certificate files for the whole run. They are
  // removed when the test object is destroyed.
  QTemporaryDir FCaFolder;
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  int FUserCount = 0;
  // Replaced in init before every test run, so settings changed by one test never reach the next.
  std::unique_ptr<TCheckContext> FContext;

private slots:
  // The order matters. The home comes first, then the CA is written into its folder, and only then
  // can Dovecot start with the server certificate and key. A failed QVERIFY here skips every test.
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    QVERIFY(FCaFolder.isValid());
    FCerts = MakeTestCa(FCaFolder.path());
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
  }

  // ExtraCaFile makes the clients accept certificates signed by the throwaway CA. Without it,
  // every TLS row would fail verification.
  void init() {
    FContext = std::make_unique<TCheckContext>();
    FContext->Settings.ExtraCaFile = FCerts.CaFile;
  }

  // The log tail is printed only for a failed test, so that passing runs stay quiet.
  void cleanup() {
    if (QTest::currentTestFailed())
      qInfo().noquote() << "Dovecot log:" << FDovecot.LogTail();
  }

  void cleanupTestCase() { FDovecot.Stop(); }

  // The fixture itself: delivery order gives the UIDs and the flag letters
  // reach the server as IMAP flags.
  void dovecotFixtureDeliversWithFlags() {
    // Runs against a fresh user, so the four deliveries below receive UIDs 1 to 4 in delivery
    // order.
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, MakeMessage("a@example.org", "one", "1\r\n")).isEmpty());
    QVERIFY(!FDovecot.DeliverWithFlags(user, MakeMessage("a@example.org", "two", "2\r\n"), "S")
                 .isEmpty());
    QVERIFY(!FDovecot.DeliverWithFlags(user, MakeMessage("a@example.org", "three", "3\r\n"), "RF")
                 .isEmpty());
    QVERIFY(!FDovecot.DeliverWithFlags(user, MakeMessage("a@example.org", "four", "4\r\n"), "")
                 .isEmpty());
    // Flags yields a map from UID to flag list. It is empty-valued on failure, in which case
    // ErrorString tells why.
    const auto flags = FDovecot.Flags(user);
    QVERIFY2(flags, qPrintable(FDovecot.ErrorString()));
    // Letter S becomes \Seen, and R and F become \Answered and \Flagged. An empty flag string and
    // DeliverNew both leave a message with no flags.
    QMap<uint, QStringList> expected;
    expected[1] = {};
    expected[2] = {"\\Seen"};
    expected[3] = {"\\Answered", "\\Flagged"};
    expected[4] = {};
    QCOMPARE(*flags, expected);
  }

  // Every message of the maildrop, headers decoded, nothing removed.
  void pop3ScanReadsHeaders_data() {
    // The whole scan runs twice: once over the plain POP3 port and once over implicit TLS.
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("implicit TLS") << true;
  }
  void pop3ScanReadsHeaders() {
    QFETCH(bool, tls);
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    // The three senders cover an encoded-word display name, a quoted name containing a comma with
    // an ISO-8859-1 subject, and a bare address. The second message is delivered seen, yet POP3
    // must still list it.
    QVERIFY(!FDovecot
                 .DeliverNew(user, MakeMessage("=?UTF-8?Q?J=C3=B6rg_Example?= <joerg@example.org>",
                                               "=?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?IOKckw==?=",
                                               "first\r\n"))
                 .isEmpty());
    QVERIFY(!FDovecot
                 .DeliverWithFlags(user,
                                   MakeMessage("\"Doe, Jane\" <jane@example.org>",
                                               "=?ISO-8859-1?Q?Caf=E9_au_lait?=", "second\r\n"),
                                   "S")
                 .isEmpty());
    QVERIFY(
        !FDovecot.DeliverNew(user, MakeMessage("bare@example.org", "Quarterly report", "third\r\n"))
             .isEmpty());

    // Scanning twice proves that the first scan neither deleted nor hid anything in the maildrop.
    // The second round must return the same three headers in the same order.
    for (int round = 0; round < 2; ++round) {
      TMessageHeaders headers;
      QVERIFY(QueryPOP3Headers(*FContext, Incoming(asPOP3, tls, user), headers, false));
      QCOMPARE(headers.size(), size_t(3));
      QCOMPARE(headers[0].SenderName(), QStringLiteral("Jörg Example"));
      QCOMPARE(headers[0].SenderAddress(), QStringLiteral("joerg@example.org"));
      QCOMPARE(headers[0].Subject(), QStringLiteral("Grüße ✓"));
      QCOMPARE(headers[1].SenderName(), QStringLiteral("Doe, Jane"));
      QCOMPARE(headers[1].SenderAddress(), QStringLiteral("jane@example.org"));
      QCOMPARE(headers[1].Subject(), QStringLiteral("Café au lait"));
      QCOMPARE(headers[2].SenderName(), QString());
      QCOMPARE(headers[2].SenderAddress(), QStringLiteral("bare@example.org"));
      QCOMPARE(headers[2].Subject(), QStringLiteral("Quarterly report"));
      for (const TMessageHeader &header : headers) {
        // For every header the POP3 scan leaves UID empty and AlreadyDetected false.
        QVERIFY(header.UID().isEmpty());
        QVERIFY(!header.AlreadyDetected);
        // Not retrieving whole messages, the scan keeps the fields only.
        QVERIFY(!header.IdMessage);
      }
    }
  }

  // A maildrop with no messages makes QueryPOP3Headers return false and leave the list empty.
  void pop3ScanOfEmptyMaildrop() {
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    TMessageHeaders headers;
    QVERIFY(!QueryPOP3Headers(*FContext, Incoming(asPOP3, false, user), headers, false));
    QVERIFY(headers.empty());
  }

  // Only unseen messages are listed, and every message keeps its flags, also
  // when whole messages are fetched.
  void imapScanListsUnseenAndKeepsFlags_data() {
    // The four rows cross plain and implicit TLS with header-only and whole-message retrieval.
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("retrieveFull");
    QTest::newRow("plain, headers") << false << false;
    QTest::newRow("plain, whole") << false << true;
    QTest::newRow("implicit TLS, headers") << true << false;
    QTest::newRow("implicit TLS, whole") << true << true;
  }
  void imapScanListsUnseenAndKeepsFlags() {
    QFETCH(bool, tls);
    QFETCH(bool, retrieveFull);
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    // Pairs a subject with the flag letters for its delivery.
    struct TInput {
      const char *Subject;
      const char *Flags; // nullptr: new, unseen
    };
    // Only the messages without S are expected back: new one, flagged and answered, the D-flagged
    // encoded subject, and looked at, unread. An empty flag string still goes through
    // DeliverWithFlags, unlike nullptr.
    const TInput inputs[] = {{"new one", nullptr},
                             {"read one", "S"},
                             {"flagged and answered", "FR"},
                             {"read and flagged", "FS"},
                             {"=?UTF-8?B?R3LDvMOfZQ==?= =?UTF-8?B?IOKckw==?=", "D"},
                             {"looked at, unread", ""}};
    for (const TInput &input : inputs) {
      const QByteArray raw = MakeMessage("Sender <sender@example.org>", input.Subject,
                                         QByteArray("Body of ") + input.Subject + "\r\n");
      const QString path = input.Flags ? FDovecot.DeliverWithFlags(user, raw, input.Flags)
                                       : FDovecot.DeliverNew(user, raw);
      QVERIFY(!path.isEmpty());
    }
    // The flags are snapshotted before the scan. A whole-message IMAP fetch with BODY[] would set
    // \Seen, so comparing afterwards shows that the scan leaves every flag as it was.
    const auto before = FDovecot.Flags(user);
    QVERIFY2(before, qPrintable(FDovecot.ErrorString()));

    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, Incoming(asIMAP, tls, user), headers, retrieveFull));

    QStringList subjects;
    for (const TMessageHeader &header : headers) {
      subjects << header.Subject();
      QCOMPARE(header.SenderName(), QStringLiteral("Sender"));
      QCOMPARE(header.SenderAddress(), QStringLiteral("sender@example.org"));
      // Without whole retrieval only the fields are kept.
      QCOMPARE(bool(header.IdMessage), retrieveFull);
      if (retrieveFull)
        QVERIFY(BodyOf(header.IdMessage->ToWire()).startsWith("Body of "));
    }
    // The subjects come back in UID order, which is delivery order, with each seen message left
    // out.
    QCOMPARE(subjects,
             QStringList({"new one", "flagged and answered", "Grüße ✓", "looked at, unread"}));
    const auto after = FDovecot.Flags(user);
    QVERIFY2(after, qPrintable(FDovecot.ErrorString()));
    QCOMPARE(*after, *before);
    // UID 3 is the flagged and answered message. Checking it on its own makes sure the snapshot
    // really held system flags, and was not two empty maps that compare equal.
    QCOMPARE((*after)[3], QStringList({"\\Answered", "\\Flagged"}));
  }

  // Keywords survive the flag store of a scan, system flags too.
  void imapScanKeepsKeywords() {
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, MakeMessage("a@example.org", "tagged", "x\r\n")).isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, MakeMessage("a@example.org", "plain", "y\r\n")).isEmpty());
    // A bare IMAP session sets the keywords. STORE 1 addresses sequence number 1, which in this
    // fresh inbox is the message tagged.
    TImapClient client(*FContext, Incoming(asIMAP, false, user));
    client.Connect();
    // Select fills exists with the mailbox's message count. The test does not use it afterwards.
    qint64 exists = 0;
    QVERIFY(client.Select(QStringLiteral("INBOX"), exists));
    QCOMPARE(
        client.ReadTagged(client.SendCommand("STORE 1 +FLAGS ($Forwarded Work \\Flagged)")).Status,
        QByteArray("OK"));
    client.Logout();
    const auto before = FDovecot.Flags(user);
    QVERIFY2(before, qPrintable(FDovecot.ErrorString()));
    // Dovecot reports the two keywords followed by \Flagged, in this exact order.
    QCOMPARE((*before)[1], QStringList({"$Forwarded", "Work", "\\Flagged"}));

    TMessageHeaders headers;
    // A scan with whole retrieval lists both unseen messages. Afterwards the flag map, keywords
    // included, must equal the snapshot.
    QVERIFY(QueryIMAPHeaders(*FContext, Incoming(asIMAP, false, user), headers, true));
    QCOMPARE(headers.size(), size_t(2));
    QCOMPARE(*FDovecot.Flags(user), *before);
  }

  // An inbox holding only seen messages makes the IMAP scan return false with no headers. The
  // message keeps its \Seen flag.
  void imapScanOfReadInbox() {
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverWithFlags(user, MakeMessage("a@example.org", "old", "x\r\n"), "S")
                 .isEmpty());
    TMessageHeaders headers;
    QVERIFY(!QueryIMAPHeaders(*FContext, Incoming(asIMAP, false, user), headers, true));
    QVERIFY(headers.empty());
    QCOMPARE((*FDovecot.Flags(user))[1], QStringList({"\\Seen"}));
  }

  void connectionTests_data() {
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain") << false;
    QTest::newRow("implicit TLS") << true;
  }
  // Good credentials pass for both protocols. A wrong password is reported differently: the POP3
  // test throws a TMailError, while the IMAP test returns false.
  void connectionTests() {
    QFETCH(bool, tls);
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());

    QVERIFY(TestPOP3Connection(*FContext, Incoming(asPOP3, tls, user)));
    QVERIFY(TestIMAPConnection(*FContext, Incoming(asIMAP, tls, user)));

    TAccountItemData pop3 = Incoming(asPOP3, tls, user);
    pop3.Password = QStringLiteral("wrong");
    try {
      TestPOP3Connection(*FContext, pop3);
      QFAIL("a refused password must raise");
    } catch (const TMailError &error) {
      // Dovecot's own reply to PASS.
      QVERIFY2(error.Message().contains(QStringLiteral("Authentication failed")),
               qPrintable(error.Message()));
    }
    TAccountItemData imap = Incoming(asIMAP, tls, user);
    imap.Password = QStringLiteral("wrong");
    QVERIFY(!TestIMAPConnection(*FContext, imap));

    TSmtpSink sink;
    TSmtpSinkOptions options;
    // The fields are certificate, key, user and password. Passing a certificate is what makes the
    // sink listen with implicit TLS; without one it stays plain.
    if (tls)
      options = {FCerts.ServerCert, FCerts.ServerKey, {}, {}};
    QVERIFY2(sink.Start(options), qPrintable(sink.ErrorString()));
    // The SMTP test does not log in, so a wrong password does not matter.
    QVERIFY(TestSMTPConnection(*FContext, MakeAccount(asSMTP, sink.Port(), tls, user, "wrong")));
  }

  // A server whose certificate names another host is refused, by every
  // protocol; its plain listener proves the server itself is fine.
  void certificateForOtherHostIsRefused() {
    // A second Dovecot presents the other-host certificate. Each TLS path must be rejected: the
    // IMAP test and the scan return false, while the POP3 and SMTP tests throw.
    TDovecotServer other;
    QVERIFY2(other.Start(FCerts.OtherCert, FCerts.OtherKey), qPrintable(other.ErrorString()));
    QVERIFY(other.AddUser(QStringLiteral("someone"), Password));
    QVERIFY(TestIMAPConnection(*FContext, MakeAccount(asIMAP, other.ImapPort(), false,
                                                      QStringLiteral("someone"), Password)));

    QVERIFY(!TestIMAPConnection(*FContext, MakeAccount(asIMAP, other.ImapTlsPort(), true,
                                                       QStringLiteral("someone"), Password)));
    QVERIFY_THROWS_EXCEPTION(
        TMailError,
        TestPOP3Connection(*FContext, MakeAccount(asPOP3, other.Pop3TlsPort(), true,
                                                  QStringLiteral("someone"), Password)));
    TMessageHeaders headers;
    QVERIFY(!QueryIMAPHeaders(
        *FContext,
        MakeAccount(asIMAP, other.ImapTlsPort(), true, QStringLiteral("someone"), Password),
        headers, false));

    TSmtpSink sink;
    QVERIFY2(sink.Start({FCerts.OtherCert, FCerts.OtherKey, {}, {}}),
             qPrintable(sink.ErrorString()));
    QVERIFY_THROWS_EXCEPTION(
        TMailError, TestSMTPConnection(*FContext, MakeAccount(asSMTP, sink.Port(), true, {}, {})));
  }

  // A message fetched whole goes out with the new From address, the To and
  // CC recipients and the prefixed subject, and otherwise as retrieved.
  void forwardRetrievedMessage_data() {
    // The four rows mix the source protocol, plain or implicit-TLS SMTP, and whether the sink
    // demands AUTH LOGIN.
    QTest::addColumn<TServerAccountType>("source");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("auth");
    QTest::newRow("from IMAP, SMTP plain, no AUTH") << asIMAP << false << false;
    QTest::newRow("from POP3, SMTP plain, AUTH LOGIN") << asPOP3 << false << true;
    QTest::newRow("from POP3, SMTP implicit TLS, no AUTH") << asPOP3 << true << false;
    QTest::newRow("from IMAP, SMTP implicit TLS, AUTH LOGIN") << asIMAP << true << true;
  }
  void forwardRetrievedMessage() {
    QFETCH(TServerAccountType, source);
    QFETCH(bool, tls);
    QFETCH(bool, auth);
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    // The body contains lines that start with a dot, a lone dot and a double dot. A lone "." ends
    // POP3 multi-line replies and SMTP DATA, so these lines exercise dot-stuffing on both the
    // retrieval and the submission side, along with raw UTF-8 bytes and a signature separator.
    const QByteArray body = "Hello,\r\n.a line that starts with a dot\r\n.\r\n..\r\n"
                            "Gr\xc3\xbc\xc3\x9f"
                            "e, J\xc3\xb6rg\r\n\r\n-- \r\nsignature\r\n";
    // The extra Cc header must reach the sink unchanged, even though the recipients are replaced.
    const QString path = FDovecot.DeliverNew(
        user, MakeMessage("=?UTF-8?Q?J=C3=B6rg_Example?= <joerg@example.org>",
                          "=?UTF-8?Q?Rechnung_f=C3=BCr_Mai?=", body,
                          "Cc: Boss <boss@example.org>, other@example.org\r\n"));
    QVERIFY(!path.isEmpty());

    TMessageHeaders headers;
    const TAccountItemData incoming = Incoming(source, false, user);
    // Passing true requests whole messages, so IdMessage is set and can be forwarded.
    QVERIFY(source == asPOP3 ? QueryPOP3Headers(*FContext, incoming, headers, true)
                             : QueryIMAPHeaders(*FContext, incoming, headers, true));
    QCOMPARE(headers.size(), size_t(1));
    TMailMessage &message = *headers[0].IdMessage;
    // What the matching does before it forwards.
    message.SetToList(QStringLiteral("to@dest.example,cc@dest.example"));
    message.SetSubject(QStringLiteral("FWD - ") + message.Subject());

    TSmtpSink sink;
    TSmtpSinkOptions options;
    if (tls) {
      options.CertFile = FCerts.ServerCert;
      options.KeyFile = FCerts.ServerKey;
    }
    if (auth) {
      options.User = QStringLiteral("smtpuser");
      options.Password = QStringLiteral("smtp pass");
    }
    QVERIFY2(sink.Start(options), qPrintable(sink.ErrorString()));
    // Without auth, options.User is empty, and the sink then reports that the client never
    // authenticated.
    const TAccountItemData outgoing =
        MakeAccount(asSMTP, sink.Port(), tls, options.User, options.Password);
    TRecordedWarnings warnings;
    QVERIFY(ForwardEMail(*FContext, outgoing, QStringLiteral("forwarder@home.example"), QString(),
                         message, warnings));
    QCOMPARE(warnings.Texts, QStringList());

    QVERIFY(sink.WaitForMessages(1));
    const QList<TReceivedMail> received = sink.Messages();
    QCOMPARE(received.size(), 1);
    const TReceivedMail &mail = received[0];
    // The SMTP envelope sender is the forward address, not the original sender.
    QCOMPARE(mail.MailFrom, QStringLiteral("forwarder@home.example"));
    QCOMPARE(mail.RcptTos, QStringList({"to@dest.example", "cc@dest.example"}));
    QCOMPARE(mail.Authenticated, auth);
    QCOMPARE(mail.Login, options.User);

    const auto sent = TMailMessage::Parse(mail.Data);
    // The display name survives while the address is replaced by the forward address.
    QCOMPARE(sent->FromName(), QStringLiteral("Jörg Example"));
    QCOMPARE(sent->FromAddress(), QStringLiteral("forwarder@home.example"));
    QCOMPARE(sent->Subject(), QStringLiteral("FWD - Rechnung für Mai"));
    QCOMPARE(sent->ToAddresses(), QStringList({"to@dest.example", "cc@dest.example"}));
    QVERIFY(mail.Data.contains("\r\nCc: Boss <boss@example.org>, other@example.org\r\n"));
    // The body arrives byte for byte, dot lines included, so stuffing was undone exactly once on
    // each side.
    QCOMPARE(BodyOf(mail.Data), body);
  }

  // A message of tens of MB, fetched whole by a pipelined scan, arrives
  // byte for byte; the scan never needs it whole in memory.
  void forwardLargeMessageByteForByte_data() {
    QTest::addColumn<TServerAccountType>("source");
    QTest::newRow("from POP3") << asPOP3;
    QTest::newRow("from IMAP") << asIMAP;
  }
  void forwardLargeMessageByteForByte() {
    QFETCH(TServerAccountType, source);
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QByteArray body;
    body.reserve(24 << 20);
    for (int line = 0; body.size() < (20 << 20); ++line)
      body += (line % 7 == 0 ? "." : "") + QByteArray::number(line) + ' ' +
              QByteArray(60 + line % 50, char('a' + line % 26)) + "\r\n";
    QVERIFY(!FDovecot.DeliverNew(user, MakeMessage("big@example.org", "Large", body)).isEmpty());
    TMessageHeaders headers;
    const TAccountItemData incoming = Incoming(source, false, user);
    QVERIFY(source == asPOP3 ? QueryPOP3Headers(*FContext, incoming, headers, true)
                             : QueryIMAPHeaders(*FContext, incoming, headers, true));
    QCOMPARE(headers.size(), size_t(1));
    TMailMessage &message = *headers[0].IdMessage;
    message.SetToList(QStringLiteral("to@dest.example"));

    TSmtpSink sink;
    QVERIFY2(sink.Start(), qPrintable(sink.ErrorString()));
    TRecordedWarnings warnings;
    QVERIFY(ForwardEMail(*FContext, MakeAccount(asSMTP, sink.Port(), false, {}, {}),
                         QStringLiteral("forwarder@home.example"), QString(), message, warnings));
    QCOMPARE(warnings.Texts, QStringList());
    // The wait allows 60 seconds for a message of this size.
    QVERIFY(sink.WaitForMessages(1, 60000));
    const TReceivedMail mail = sink.Messages().value(0);
    QCOMPARE(mail.RcptTos, QStringList({"to@dest.example"}));
    QVERIFY(BodyOf(mail.Data) == body);
    // The subject is not prefixed here, so it must pass through unchanged.
    QVERIFY(mail.Data.contains("\r\nSubject: Large\r\n"));
  }

  // STARTTLS on the plain ports: a scan and a connection test work, and the
  // login never crosses the wire in the clear (a relay records the bytes).
  void starttlsScanAndTest_data() {
    QTest::addColumn<TServerAccountType>("type");
    QTest::newRow("POP3") << asPOP3;
    QTest::newRow("IMAP") << asIMAP;
  }
  void starttlsScanAndTest() {
    QFETCH(TServerAccountType, type);
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, MakeMessage("a@example.org", "over STARTTLS", "x\r\n"))
                 .isEmpty());
    // The proxy relays to Dovecot's plain port and records every byte the client sends, so the
    // test can inspect what crossed before TLS.
    TRecordingProxy proxy(type == asPOP3 ? FDovecot.Pop3Port() : FDovecot.ImapPort());
    TAccountItemData account = MakeAccount(type, proxy.Port(), false, user, Password);
    account.Security = asSTARTTLS;

    TMessageHeaders headers;
    QVERIFY(type == asPOP3 ? QueryPOP3Headers(*FContext, account, headers, true)
                           : QueryIMAPHeaders(*FContext, account, headers, true));
    QCOMPARE(headers.size(), size_t(1));
    QCOMPARE(headers[0].Subject(), QStringLiteral("over STARTTLS"));
    QVERIFY(BodyOf(headers[0].IdMessage->ToWire()).startsWith("x"));
    // The connection test must also upgrade successfully through the same relay.
    QVERIFY(type == asPOP3 ? TestPOP3Connection(*FContext, account)
                           : TestIMAPConnection(*FContext, account));

    const QByteArray sent = proxy.FromClient();
    // POP3 upgrades with STLS and IMAP with a tagged STARTTLS, which is why the two needles
    // differ.
    QVERIFY2(sent.contains(type == asPOP3 ? "\r\nSTLS\r\n" : " STARTTLS\r\n"), sent.constData());
    // Neither the user nor the password may appear in the recorded bytes, which means the login
    // happened only inside TLS.
    QVERIFY(!sent.contains(user.toUtf8()));
    QVERIFY(!sent.contains(Password.toUtf8()));
  }

  // Submission that accepts nothing before STARTTLS: the forward goes
  // through, logged in, and neither the login nor the password (nor their
  // Base64 forms) travels in the clear.
  void starttlsForward() {
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, MakeMessage("a@example.org", "note", "x\r\n")).isEmpty());
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, Incoming(asIMAP, false, user), headers, true));
    TMailMessage &message = *headers[0].IdMessage;
    message.SetToList(QStringLiteral("to@dest.example"));

    // The last field makes the sink refuse anything before STARTTLS. The certificate is what
    // STARTTLS presents.
    TSmtpSinkOptions options{FCerts.ServerCert, FCerts.ServerKey, QStringLiteral("smtpuser"),
                             QStringLiteral("smtp pass"), true};
    TSmtpSink sink;
    QVERIFY2(sink.Start(options), qPrintable(sink.ErrorString()));
    TRecordingProxy proxy(sink.Port());
    TAccountItemData outgoing =
        MakeAccount(asSMTP, proxy.Port(), false, options.User, options.Password);
    outgoing.Security = asSTARTTLS;
    // A connection test through the relay must also succeed via STARTTLS before the forward is
    // attempted.
    QVERIFY(TestSMTPConnection(*FContext, outgoing));
    TRecordedWarnings warnings;
    QVERIFY(ForwardEMail(*FContext, outgoing, QStringLiteral("me@home.example"), QString(), message,
                         warnings));
    QCOMPARE(warnings.Texts, QStringList());
    QVERIFY(sink.WaitForMessages(1));
    const TReceivedMail mail = sink.Messages().value(0);
    QVERIFY(mail.Authenticated);
    QCOMPARE(mail.Login, options.User);
    QCOMPARE(mail.RcptTos, QStringList({"to@dest.example"}));

    const QByteArray sent = proxy.FromClient();
    QVERIFY2(sent.contains("\r\nSTARTTLS\r\n"), sent.constData());
    // AUTH LOGIN sends credentials in Base64, so both the raw and the encoded forms are searched
    // for.
    for (const QByteArray &secret : {options.User.toUtf8(), options.Password.toUtf8()}) {
      QVERIFY(!sent.contains(secret));
      QVERIFY(!sent.contains(secret.toBase64()));
    }
    // The same server refuses a plain conversation at the first command after EHLO.
    TAccountItemData plain = outgoing;
    plain.Port = sink.Port();
    plain.Security = asNone;
    QVERIFY(!ForwardEMail(*FContext, plain, QStringLiteral("me@home.example"), QString(), message,
                          warnings));
    QCOMPARE(sink.Messages().size(), 1);
  }

  void forwardWithRefusedLoginWarns() {
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, MakeMessage("a@example.org", "note", "x\r\n")).isEmpty());
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, Incoming(asIMAP, false, user), headers, true));
    TMailMessage &message = *headers[0].IdMessage;
    message.SetToList(QStringLiteral("to@dest.example"));

    TSmtpSink sink;
    // A plain sink that accepts only smtpuser with the password right.
    QVERIFY2(sink.Start({{}, {}, QStringLiteral("smtpuser"), QStringLiteral("right")}),
             qPrintable(sink.ErrorString()));
    TRecordedWarnings warnings;
    // With the wrong password the forward fails and returns false, and nothing is delivered.
    QVERIFY(!ForwardEMail(*FContext,
                          MakeAccount(asSMTP, sink.Port(), false, QStringLiteral("smtpuser"),
                                      QStringLiteral("wrong")),
                          QString(), QString(), message, warnings));
    // Exactly one warning is raised. It starts with "ERROR: " and carries the server's 535 reply.
    QCOMPARE(warnings.Texts.size(), 1);
    QVERIFY2(warnings.Texts[0].startsWith(QStringLiteral("ERROR: ")),
             qPrintable(warnings.Texts[0]));
    // aiosmtpd's refusal of the credentials.
    QVERIFY2(warnings.Texts[0].contains(QStringLiteral("535")), qPrintable(warnings.Texts[0]));
    // The rejected password must not be repeated in the warning text.
    QVERIFY(!warnings.Texts[0].contains(QStringLiteral("wrong")));
    QVERIFY(sink.Messages().isEmpty());
  }
};

// The runner needs no GUI application. The moc include is required because a Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestMailServers)
#include "test_mailservers.moc"
