/*
 * Checks the account connection tests for POP3, IMAP and SMTP against scripted local servers: port
 * range, unreachable hosts, implicit TLS verified against a generated test CA, TLS version codes,
 * the connect time-out and line-length limits, and the line and exact reads of TMailStream.
 * initTestCase makes the certificates once; init then gives every test a fresh TCheckContext that
 * trusts the test CA. RaisedText turns the TMailError thrown by TestPOP3Connection into its text,
 * so most tests compare error messages.
 */
#include "ProtocolTest.h"
#include "core/Error.h"
#include "mail/transport/MailStream.h"
#include "mail/pop3/Pop3Client.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

class TestConnection : public QObject {
  Q_OBJECT
  std::unique_ptr<TCheckContext> FContext;

  // FDir is the directory MakeTestCa writes into. It lives as long as the test object, so FCerts
  // can be used by every test.
  QTemporaryDir FDir;
  TTestCertificates FCerts;

  // sslMethod is cast unchecked, so codes that name no version, such as 6 or 9 in
  // unknownVersionCodes, still reach the client.
  TAccountItemData TlsAccount(int port, int sslMethod = sslvSSLv23) {
    TAccountItemData account = TestAccount(port);
    account.HostName = QStringLiteral("localhost");
    account.Security = asSSLTLS;
    account.SSLMethod = static_cast<TIdSSLVersion>(sslMethod);
    return account;
  }

  // A connection test that returns without throwing reads as "(no error)", even if it returned
  // false. Exceptions other than TMailError are not caught here.
  QString RaisedText(const TAccountItemData &account) {
    try {
      TestPOP3Connection(*FContext, account);
    } catch (const TMailError &error) {
      return error.Message();
    }
    return QStringLiteral("(no error)");
  }

private slots:
  void initTestCase() {
    QVERIFY(FDir.isValid());
    FCerts = MakeTestCa(FDir.path());
  }

  // Runs before each test. ExtraCaFile is set again here because unverifiedServersAreRefused
  // clears it.
  void init() {
    FContext = std::make_unique<TCheckContext>();
    FContext->Settings.ExtraCaFile = FCerts.CaFile;
  }

  void badPortFailsClearly_data() {
    QTest::addColumn<int>("port");
    QTest::newRow("0") << 0;
    QTest::newRow("70000") << 70000;
    QTest::newRow("negative") << -5;
  }

  // The message carries the port as given, e.g. "Port -5 is outside 1 to 65535". SMTP must refuse
  // the same ports.
  void badPortFailsClearly() {
    QFETCH(int, port);
    QCOMPARE(RaisedText(TestAccount(port)),
             QStringLiteral("Port %1 is outside 1 to 65535").arg(port));
    QVERIFY_THROWS_EXCEPTION(TMailError, TestSMTPConnection(*FContext, TestAccount(port)));
  }

  // Nothing is expected to listen on port 1 of 127.0.0.1. The .invalid top-level domain never
  // resolves.
  void unreachableHostsRaise() {
    TAccountItemData account = TestAccount(1);
    QVERIFY(RaisedText(account).contains("Connection refused"));
    account.HostName = QStringLiteral("no-such-host.invalid");
    QVERIFY(RaisedText(account).contains("Host name not found: no-such-host.invalid"));
  }

  // Each recipe over implicit TLS from the first byte, on the port given
  // (none of these ports is moved), verified against the test CA.
  void tlsConversations_data() {
    QTest::addColumn<int>("recipe");
    QTest::addColumn<TScript>("script");
    QTest::newRow("POP3") << int(asPOP3) << Pop3Login().Expect("QUIT", {"+OK"});
    QTest::newRow("IMAP") << int(asIMAP)
                          << ImapLogin()
                                 .ExpectMatch("A\\d+ SELECT \"INBOX\"", {"$TAG OK"})
                                 .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"});
    QTest::newRow("SMTP")
        << int(asSMTP)
        << TScript().Send({"220 hi"}).ExpectMatch("EHLO .*", {"250 hi"}).Expect("QUIT", {"221"});
  }

  // Any recipe other than POP3 or IMAP is run as SMTP. An empty Errors() means every expected line
  // arrived as scripted.
  void tlsConversations() {
    QFETCH(int, recipe);
    QFETCH(TScript, script);
    TScriptedServer server(script, {FCerts.ServerCert, FCerts.ServerKey});
    const TAccountItemData account = TlsAccount(server.Port());
    if (recipe == asPOP3)
      QVERIFY(TestPOP3Connection(*FContext, account));
    else if (recipe == asIMAP)
      QVERIFY(TestIMAPConnection(*FContext, account));
    else
      QVERIFY(TestSMTPConnection(*FContext, account));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
  }

  // Empty Received() shows that no command was sent before verification failed. Without
  // ExtraCaFile, a certificate the test CA signed is no longer trusted. The IMAP test reports this
  // as false rather than raising.
  void unverifiedServersAreRefused() {
    TScriptedServer other(Pop3Login(), {FCerts.OtherCert, FCerts.OtherKey});
    const QString mismatch = RaisedText(TlsAccount(other.Port()));
    QVERIFY2(mismatch.contains("failed verification") && mismatch.contains("mismatch"),
             qPrintable(mismatch));
    QVERIFY(other.Received().isEmpty());

    FContext->Settings.ExtraCaFile.clear();
    TScriptedServer untrusted(Pop3Login(), {FCerts.ServerCert, FCerts.ServerKey});
    const QString unknownCa = RaisedText(TlsAccount(untrusted.Port()));
    QVERIFY2(unknownCa.contains("failed verification"), qPrintable(unknownCa));

    TScriptedServer imap(ImapLogin(), {FCerts.ServerCert, FCerts.ServerKey});
    QVERIFY(!TestIMAPConnection(*FContext, TlsAccount(imap.Port())));
    QVERIFY(imap.Received().isEmpty());
  }

  void tlsVersions_data() {
    QTest::addColumn<int>("serverMin");
    QTest::addColumn<int>("serverMax");
    QTest::addColumn<int>("sslMethod");
    QTest::addColumn<bool>("works");
    // The codes follow the row names: 0 SSLv2, 1 SSLv23, 2 SSLv3, 3 TLSv1, 4 TLSv1_1, 5 TLSv1_2.
    // In the rows named for TLS 1.3, a serverMax of 0 leaves the top open. For example, "TLSv1_2
    // takes TLS 1.2" offers 1.0 to 1.2 and code 5 settles on 1.2.
    QTest::newRow("SSLv23 gets TLS 1.3") << TLS1_3_VERSION << 0 << 1 << true;
    QTest::newRow("SSLv23 takes TLS 1.2") << TLS1_2_VERSION << TLS1_2_VERSION << 1 << true;
    QTest::newRow("SSLv23 refuses TLS 1.1") << TLS1_1_VERSION << TLS1_1_VERSION << 1 << false;
    QTest::newRow("TLSv1_2 refuses TLS 1.3") << TLS1_3_VERSION << 0 << 5 << false;
    QTest::newRow("TLSv1_2 takes TLS 1.2") << TLS1_VERSION << TLS1_2_VERSION << 5 << true;
    QTest::newRow("TLSv1 takes TLS 1.0") << TLS1_VERSION << TLS1_VERSION << 3 << true;
    QTest::newRow("TLSv1 refuses TLS 1.2") << TLS1_2_VERSION << 0 << 3 << false;
    QTest::newRow("TLSv1_1 takes TLS 1.1") << TLS1_VERSION << TLS1_1_VERSION << 4 << true;
    // Stored SSL 2.0 and 3.0 codes negotiate like SSLv23.
    QTest::newRow("SSLv2 code gets TLS 1.3") << TLS1_3_VERSION << 0 << 0 << true;
    QTest::newRow("SSLv3 code takes TLS 1.2") << TLS1_2_VERSION << TLS1_2_VERSION << 2 << true;
    QTest::newRow("SSLv3 code refuses TLS 1.1") << TLS1_1_VERSION << TLS1_1_VERSION << 2 << false;
  }

  void tlsVersions() {
    QFETCH(int, serverMin);
    QFETCH(int, serverMax);
    QFETCH(int, sslMethod);
    QFETCH(bool, works);
    TScriptedTls tls{FCerts.ServerCert, FCerts.ServerKey, serverMin, serverMax, 0};
    TScriptedServer server(Pop3Login().Expect("QUIT", {"+OK"}), tls);
    const QString text = RaisedText(TlsAccount(server.Port(), sslMethod));
    // Any raised error counts as not working, whatever its text.
    QCOMPARE(text == QStringLiteral("(no error)"), works);
  }

  void unknownVersionCodes_data() {
    QTest::addColumn<int>("sslMethod");
    QTest::addColumn<QString>("named");
    QTest::newRow("code 6") << 6 << "Unknown TLS version code 6";
    QTest::newRow("code 9") << 9 << "Unknown TLS version code 9";
  }

  void unknownVersionCodes() {
    QFETCH(int, sslMethod);
    QFETCH(QString, named);
    TScriptedServer server(Pop3Login(), {FCerts.ServerCert, FCerts.ServerKey});
    QVERIFY2(RaisedText(TlsAccount(server.Port(), sslMethod)).contains(named), qPrintable(named));
    // No connection reached the server, so the unknown code is refused before connecting.
    QCOMPARE(server.Connections(), 0);
    // Without TLS the code plays no part.
    TScriptedServer plain(Pop3Login().Expect("QUIT", {"+OK"}));
    TAccountItemData account = TestAccount(plain.Port());
    account.SSLMethod = static_cast<TIdSSLVersion>(sslMethod);
    QVERIFY(TestPOP3Connection(*FContext, account));
  }

  // A listener whose queue is full drops further connection attempts, so
  // they hang: the connect time-out ends them.
  void connectTimeOutEndsAHangingConnect() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int queued = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is zero, so bind picks a free port, and getsockname reads it back. With a backlog
    // of 0, the queued socket fills the queue, so the client's connect is left hanging.
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(::listen(listener, 0) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    QVERIFY(::connect(queued, reinterpret_cast<sockaddr *>(&address), length) == 0);
    // A 400 ms connect time-out. The elapsed check allows 50 ms early and scheduling delay up to
    // 1.5 s.
    FContext->Settings.Pop3.ConnectMs = 400;
    QElapsedTimer timer;
    timer.start();
    const QString text = RaisedText(TestAccount(ntohs(address.sin_port)));
    // The sockets are closed before the checks so that a failed check leaves no socket open.
    const qint64 elapsed = timer.elapsed();
    ::close(queued);
    ::close(listener);
    QVERIFY2(text.contains("timed out after 400 ms"), qPrintable(text));
    QVERIFY2(elapsed >= 350 && elapsed < 1500, qPrintable(QString::number(elapsed)));
  }

  void overlongLineIsAProtocolError() {
    // The line is ten bytes past MaxLineLength, plus "+OK ", so the client's first read hits the
    // limit.
    TScriptedServer server(
        TScript().SendRaw("+OK " + QByteArray(TMailStream::MaxLineLength + 10, 'x')).Hold());
    QVERIFY(RaisedText(TestAccount(server.Port())).contains("longer than 1 MiB"));
    QVERIFY(server.WaitFinished());
    QVERIFY(server.Received().isEmpty()); // no QUIT into a broken conversation
  }

  void lineEndsAndExactReads() {
    // Both CRLF and a bare LF end a line and are dropped from the result. ReadExact(5) takes bytes
    // whatever their content, leaving "tail" as the next line.
    TScriptedServer server(TScript().SendRaw("one\r\ntwo\nthree\r\n12345tail\r\n"));
    TMailStream stream;
    TStreamSettings settings;
    settings.HostName = QStringLiteral("127.0.0.1");
    settings.Port = server.Port();
    stream.Open(settings);
    QCOMPARE(stream.ReadLine(), QByteArray("one"));
    QCOMPARE(stream.ReadLine(), QByteArray("two"));
    QCOMPARE(stream.ReadLine(), QByteArray("three"));
    QCOMPARE(stream.ReadExact(5), QByteArray("12345"));
    QCOMPARE(stream.ReadLine(), QByteArray("tail"));
    QVERIFY_THROWS_EXCEPTION(TMailError, stream.ReadLine()); // closed by the server
    QVERIFY(!stream.IsOpen());

    // A count far beyond what will come: what arrives is read and the end of
    // the stream is reported, nothing is set aside for the rest.
    TScriptedServer shortData(TScript().SendRaw("abc"));
    TMailStream promised;
    TStreamSettings promisedSettings;
    promisedSettings.HostName = QStringLiteral("127.0.0.1");
    promisedSettings.Port = shortData.Port();
    promised.Open(promisedSettings);
    // The count is 2^40 bytes, while the server sends only three.
    QVERIFY_THROWS_EXCEPTION(TMailError, promised.ReadExact(qsizetype(1) << 40));
  }
};

// qExec returns the number of failed tests, which main adds up.
int RunConnectionTests(int argc, char **argv) {
  TestConnection test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_connection.moc"
