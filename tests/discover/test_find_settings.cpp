// The settings finder against real servers on loopback: dnsmasq for the SRV,
// MX and address records, and an HTTPS server with the test CA behind an
// HTTP proxy for the autoconfig documents (the proxy is how the fetches
// reach names that only the test knows).

#include "mail/discover/SettingsFinder.h"
#include "support/AutoconfigWeb.h"
#include "support/DnsmasqServer.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

Q_DECLARE_METATYPE(TDiscoveredSettings)

namespace {

QByteArray Document(const QByteArray &imapHost, const QByteArray &user = "%EMAILADDRESS%") {
  return "<?xml version=\"1.0\"?><clientConfig version=\"1.1\"><emailProvider id=\"x\">"
         "<incomingServer type=\"imap\"><hostname>" +
         imapHost +
         "</hostname><port>993</port><socketType>SSL</socketType>"
         "<authentication>password-cleartext</authentication><username>" +
         user +
         "</username></incomingServer>"
         "<outgoingServer type=\"smtp\"><hostname>smtp.example.test</hostname><port>587</port>"
         "<socketType>STARTTLS</socketType><authentication>password-cleartext</authentication>"
         "<username>%EMAILADDRESS%</username></outgoingServer></emailProvider></clientConfig>";
}

QString Describe(const std::optional<TDiscoveredServer> &server) {
  if (!server)
    return QStringLiteral("-");
  return QStringLiteral("%1:%2 %3 %4 %5 %6")
      .arg(server->Host)
      .arg(server->Port)
      .arg(SecurityText(server->Security), SignInText(server->SignIn, server->OAuth2Provider),
           server->LoginName, SourceKey(server->Source));
}

// Records that let each source answer for its own domain.
const QStringList Records{
    // ac.test: a document at autoconfig.ac.test, and SRV records it beats.
    "srv-host=_imaps._tcp.ac.test,imap.srv-loses.test,993",
    // srv.test: IMAP both ways, POP3 declined with ".", submission with STARTTLS.
    "srv-host=_imaps._tcp.srv.test,imap.srv.test,993,0,1",
    "srv-host=_imaps._tcp.srv.test,backup.srv.test,994,10,1",
    "srv-host=_imap._tcp.srv.test,imap.srv.test,143",
    "srv-host=_pop3s._tcp.srv.test",
    "srv-host=_pop3._tcp.srv.test",
    "srv-host=_submission._tcp.srv.test,smtp.srv.test,587",
    "mx-host=srv.test,mx.srv.test,10",
    "host-record=pop.srv.test,127.0.0.1",
    // hosted.test: a provider's mail exchanger.
    "mx-host=hosted.test,alt1.aspmx.l.google.com,20",
    "mx-host=hosted.test,relay.hosted.test,5",
    // guess.test: names guessed from the MX host's parent domains.
    "mx-host=guess.test,mx1.mail.guess.test,10",
    "host-record=imap.guess.test,127.0.0.1",
    "host-record=smtp.mail.guess.test,127.0.0.1",
    // slow.test and untrusted.test: SRV behind a document that never comes.
    "srv-host=_imaps._tcp.slow.test,imap.slow.test,993",
    "srv-host=_imaps._tcp.untrusted.test,imap.untrusted.test,993",
};

} // namespace

class TestFindSettings : public QObject {
  Q_OBJECT

  QTemporaryDir FFolder;
  TTestCertificates FCerts;
  TAutoconfigWeb FWeb;
  TDnsmasqServer FDns;
  QUdpSocket FSilentDns; // takes queries and never answers

  TDiscoveredSettings Find(const QString &address, const QHostAddress &nameserver, int limitMs,
                           qint64 *elapsedMs = nullptr) {
    TFinderOptions options;
    options.Nameserver = nameserver;
    options.TimeLimitMs = limitMs;
    options.ExtraCaFile = FCerts.CaFile;
    TSettingsFinder finder(options);
    QSignalSpy finished(&finder, &TSettingsFinder::Finished);
    QElapsedTimer clock;
    clock.start();
    if (!finder.Start(address))
      return {};
    if (!finished.wait(limitMs + 10000))
      return {};
    if (elapsedMs)
      *elapsedMs = clock.elapsed();
    return finished.first().first().value<TDiscoveredSettings>();
  }

private slots:
  void initTestCase() {
    qRegisterMetaType<TDiscoveredSettings>();
    QVERIFY(FFolder.isValid());
    FCerts = MakeTestCa(FFolder.path());
    const auto web = MakeServerCertificate(
        FFolder.path(), QStringLiteral("web"),
        {"autoconfig.ac.test", "wk.test", "autoconfig.slow.test", "autoconfig.untrusted.test"});
    const auto bad = MakeBadCertificates(FFolder.path());
    QVERIFY2(FWeb.Start(web.first, web.second, bad.SelfSignedCert, bad.SelfSignedKey),
             qPrintable(FWeb.ErrorString()));
    QVERIFY(FWeb.Put("autoconfig.ac.test", "/mail/config-v1.1.xml",
                     Document("imap.%EMAILDOMAIN%", "%EMAILLOCALPART%")));
    QVERIFY(FWeb.Put("wk.test", "/.well-known/autoconfig/mail/config-v1.1.xml",
                     Document("imap.wk.test")));
    QVERIFY(FWeb.Put("autoconfig.spoof.test", "/mail/config-v1.1.xml",
                     Document("imap.attacker.test"), true));
    QVERIFY(FWeb.Put("autoconfig.untrusted.test", "/mail/config-v1.1.xml",
                     Document("imap.attacker.test")));
    QVERIFY(FWeb.Untrusted("autoconfig.untrusted.test"));
    QVERIFY(FWeb.Hang("autoconfig.slow.test"));
    qputenv("https_proxy", FWeb.ProxyUrl().toLatin1());
    qputenv("http_proxy", FWeb.ProxyUrl().toLatin1());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    // The resolver gives up on the silent server soon after the search has.
    qputenv("RES_OPTIONS", "timeout:3 attempts:1");

    QVERIFY2(FDns.Start(Records), qPrintable(FDns.ErrorString()));
    const QHostAddress silent = FreeLoopbackForDns({FDns.Address()});
    QVERIFY(!silent.isNull());
    QVERIFY(FSilentDns.bind(silent, 53));
  }

  void sources_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("silentDns");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("imap");
    QTest::addColumn<QString>("pop3");
    QTest::addColumn<QString>("smtp");
    QTest::addColumn<bool>("warned");
    QTest::addColumn<bool>("timedOut");

    // Nothing asked: even a name server that never answers costs nothing.
    QTest::newRow("table by domain")
        << "me@gmail.com" << true << 20000
        << "imap.gmail.com:993 SSL/TLS OAuth2 (google) me@gmail.com provider-table"
        << "pop.gmail.com:995 SSL/TLS OAuth2 (google) me@gmail.com provider-table"
        << "smtp.gmail.com:465 SSL/TLS OAuth2 (google) me@gmail.com provider-table" << false
        << false;
    QTest::newRow("autoconfig host beats SRV")
        << "jo@ac.test" << false << 20000 << "imap.ac.test:993 SSL/TLS password jo autoconfig"
        << "-"
        << "smtp.example.test:587 STARTTLS password jo@ac.test autoconfig" << false << false;
    QTest::newRow("well-known address")
        << "jo@wk.test" << false << 20000
        << "imap.wk.test:993 SSL/TLS password jo@wk.test autoconfig"
        << "-"
        << "smtp.example.test:587 STARTTLS password jo@wk.test autoconfig" << false << false;
    // Implicit TLS and the lowest priority win; POP3 is declined with "."
    // and so not guessed from the MX host either.
    QTest::newRow("SRV records") << "jo@srv.test" << false << 20000
                                 << "imap.srv.test:993 SSL/TLS password jo@srv.test srv"
                                 << "-"
                                 << "smtp.srv.test:587 STARTTLS password jo@srv.test srv" << false
                                 << false;
    QTest::newRow("table by MX")
        << "jo@hosted.test" << false << 20000
        << "imap.gmail.com:993 SSL/TLS OAuth2 (google) jo@hosted.test provider-table-mx"
        << "pop.gmail.com:995 SSL/TLS OAuth2 (google) jo@hosted.test provider-table-mx"
        << "smtp.gmail.com:465 SSL/TLS OAuth2 (google) jo@hosted.test provider-table-mx" << false
        << false;
    QTest::newRow("guess from MX")
        << "jo@guess.test" << false << 20000
        << "imap.guess.test:993 SSL/TLS password jo@guess.test mx-guess"
        << "-"
        << "smtp.mail.guess.test:465 SSL/TLS password jo@guess.test mx-guess" << false << false;
    QTest::newRow("spoofable plain HTTP warns")
        << "jo@spoof.test" << false << 20000
        << "imap.attacker.test:993 SSL/TLS password jo@spoof.test autoconfig-http"
        << "-"
        << "smtp.example.test:587 STARTTLS password jo@spoof.test autoconfig-http" << true << false;
    // The document behind a certificate nobody trusts is never read.
    QTest::newRow("untrusted certificate")
        << "jo@untrusted.test" << false << 20000
        << "imap.untrusted.test:993 SSL/TLS password jo@untrusted.test srv"
        << "-"
        << "-" << false << false;
    // The document that would beat the SRV record never comes.
    QTest::newRow("document times out")
        << "jo@slow.test" << false << 5000 << "imap.slow.test:993 SSL/TLS password jo@slow.test srv"
        << "-"
        << "-" << false << true;
    QTest::newRow("DNS times out") << "jo@nothing.test" << true << 1500 << "-"
                                   << "-"
                                   << "-" << false << true;
    QTest::newRow("nothing anywhere") << "jo@nothing.test" << false << 20000 << "-"
                                      << "-"
                                      << "-" << false << false;
  }
  void sources() {
    QFETCH(QString, address);
    QFETCH(bool, silentDns);
    QFETCH(int, limitMs);
    QFETCH(QString, imap);
    QFETCH(QString, pop3);
    QFETCH(QString, smtp);
    QFETCH(bool, warned);
    QFETCH(bool, timedOut);
    qint64 elapsed = -1;
    const auto found =
        Find(address, silentDns ? FSilentDns.localAddress() : FDns.Address(), limitMs, &elapsed);
    QVERIFY2(elapsed >= 0, "no answer");
    const QByteArray notes = found.Notes.join(QStringLiteral("\n")).toUtf8();
    QVERIFY2(Describe(found.Imap) == imap, notes + "\nIMAP: " + Describe(found.Imap).toUtf8());
    QCOMPARE(Describe(found.Pop3), pop3);
    QCOMPARE(Describe(found.Smtp), smtp);
    QCOMPARE(!found.Warnings.isEmpty(), warned);
    QCOMPARE(found.TimedOut, timedOut);
    QVERIFY(!found.Cancelled);
    // A search ends at its limit (not earlier, and not by a fetch's own
    // time limit, which would leave TimedOut unset), and one with answers
    // well before it (the slack is for a loaded machine).
    if (timedOut)
      QVERIFY2(elapsed >= limitMs - 50 && elapsed < limitMs + 5000, QByteArray::number(elapsed));
    else
      QVERIFY2(elapsed < limitMs / 2, QByteArray::number(elapsed));
  }

  // Cancel ends the search at once with what it had; nothing comes later.
  void cancel() {
    TFinderOptions options;
    options.Nameserver = FSilentDns.localAddress();
    options.TimeLimitMs = 20000;
    TSettingsFinder finder(options);
    QSignalSpy finished(&finder, &TSettingsFinder::Finished);
    QVERIFY(finder.Start(QStringLiteral("jo@slow.test")));
    QTest::qWait(300); // the lookups are under way
    QVERIFY(finder.Running());
    finder.Cancel();
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished.first().first().value<TDiscoveredSettings>().Cancelled);
    QVERIFY(!finder.Running());
    QTest::qWait(500);
    QCOMPARE(finished.size(), 1);
  }

  void notAnAddress() {
    TSettingsFinder finder;
    QSignalSpy finished(&finder, &TSettingsFinder::Finished);
    QVERIFY(!finder.Start(QStringLiteral("jo@example.test/path")));
    QVERIFY(!finder.Running());
    QTest::qWait(100);
    QCOMPARE(finished.size(), 0);
  }

  // The command line prints the same search, with VANDREL_NAMESERVER.
  void commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // JSON: imap host:port security source; text: a line
    QTest::newRow("json, SRV") << QStringList{"--find-settings", "jo@srv.test", "--json"} << 0
                               << "imap.srv.test:993 SSL/TLS srv";
    QTest::newRow("json, HTTPS document with --ca-file")
        << QStringList{"--find-settings", "jo@ac.test", "--json", "--ca-file", "CA"} << 0
        << "imap.ac.test:993 SSL/TLS autoconfig";
    QTest::newRow("text") << QStringList{"--find-settings", "jo@srv.test"} << 0
                          << "SMTP: smtp.srv.test port 587, STARTTLS, sign-in: password";
    QTest::newRow("nothing found")
        << QStringList{"--find-settings", "jo@nothing.test"} << 1 << "IMAP: not found";
    QTest::newRow("not an address") << QStringList{"--find-settings", "nobody"} << 2 << "";
  }
  void commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    arguments.replaceInStrings(QStringLiteral("CA"), FCerts.CaFile);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANDREL_NAMESERVER"), FDns.Address().toString());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VANDREL_CHECK_BINARY), arguments);
    QVERIFY(process.waitForFinished(30000));
    const QByteArray out = process.readAllStandardOutput();
    QCOMPARE(process.exitCode(), exitCode);
    if (!arguments.contains(QStringLiteral("--json"))) {
      QVERIFY2(out.contains(expected.toUtf8()), out);
      return;
    }
    const QJsonObject imap = QJsonDocument::fromJson(out).object().value("imap").toObject();
    QCOMPARE(QStringLiteral("%1:%2 %3 %4")
                 .arg(imap.value("host").toString())
                 .arg(imap.value("port").toInt())
                 .arg(imap.value("security").toString(), imap.value("source").toString()),
             expected);
  }
};

QTEST_GUILESS_MAIN(TestFindSettings)
#include "test_find_settings.moc"
