// The pieces of the settings finder that need no network: the autoconfig
// document, the provider table, the proxy variables and the address check.

#include "mail/discover/AutoconfigDocument.h"
#include "mail/discover/EnvironmentProxy.h"
#include "mail/discover/ProviderTable.h"

#include <QTest>

namespace {

const QString Address = QStringLiteral("jo.doe@example.test");

QByteArray Document(const QByteArray &servers) {
  return "<?xml version=\"1.0\"?>\n<clientConfig version=\"1.1\">\n"
         "<emailProvider id=\"example.test\"><domain>example.test</domain>" +
         servers + "</emailProvider></clientConfig>\n";
}

QByteArray Server(const char *element, const char *type, const char *host, const char *port,
                  const char *socket,
                  const QByteArray &auth = "<authentication>password-cleartext"
                                           "</authentication>",
                  const char *user = "%EMAILADDRESS%") {
  return QByteArray("<") + element + " type=\"" + type + "\"><hostname>" + host +
         "</hostname><port>" + port + "</port><socketType>" + socket + "</socketType>" + auth +
         "<username>" + user + "</username></" + element + ">";
}

// One line per chosen server: protocol host:port security sign-in login.
QString Describe(const std::vector<TDiscoveredServer> &servers) {
  QStringList lines;
  for (const auto &server : servers)
    lines << QStringLiteral("%1 %2:%3 %4 %5 %6")
                 .arg(ProtocolText(server.Protocol), server.Host)
                 .arg(server.Port)
                 .arg(SecurityText(server.Security),
                      SignInText(server.SignIn, server.OAuth2Provider), server.LoginName);
  lines.sort();
  return lines.join(QStringLiteral("; "));
}

} // namespace

class TestDiscoverUnits : public QObject {
  Q_OBJECT

private slots:
  void autoconfig_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("servers");
    QTest::addColumn<int>("notes");
    QTest::addColumn<bool>("error");

    QTest::newRow("placeholders filled")
        << Document(Server("incomingServer", "imap", "imap.%EMAILDOMAIN%", "993", "SSL") +
                    Server("outgoingServer", "smtp", "smtp.example.test", "587", "STARTTLS",
                           "<authentication>password-cleartext</authentication>",
                           "%EMAILLOCALPART%"))
        << "IMAP imap.example.test:993 SSL/TLS password jo.doe@example.test; "
           "SMTP smtp.example.test:587 STARTTLS password jo.doe"
        << 0 << false;
    // The document's first choice is STARTTLS, but implicit TLS is offered too.
    QTest::newRow("implicit TLS preferred")
        << Document(Server("incomingServer", "imap", "a.example.test", "143", "STARTTLS") +
                    Server("incomingServer", "imap", "b.example.test", "993", "SSL") +
                    Server("incomingServer", "imap", "c.example.test", "994", "SSL"))
        << "IMAP b.example.test:993 SSL/TLS password jo.doe@example.test" << 0 << false;
    QTest::newRow("plain never chosen")
        << Document(Server("incomingServer", "pop3", "pop.example.test", "110", "plain") +
                    Server("incomingServer", "pop3", "pop.example.test", "995", "SSL"))
        << "POP3 pop.example.test:995 SSL/TLS password jo.doe@example.test" << 1 << false;
    QTest::newRow("only plain: nothing")
        << Document(Server("incomingServer", "imap", "imap.example.test", "143", "plain"))
        << QString() << 1 << false;
    QTest::newRow("OAuth2 of a known provider")
        << Document(Server("incomingServer", "imap", "imap.gmail.com", "993", "SSL",
                           "<authentication>OAuth2</authentication>"
                           "<authentication>password-cleartext</authentication>"))
        << "IMAP imap.gmail.com:993 SSL/TLS OAuth2 (google) jo.doe@example.test" << 0 << false;
    QTest::newRow("OAuth2 elsewhere is custom")
        << Document(Server("incomingServer", "imap", "imap.example.test", "993", "SSL",
                           "<authentication>OAuth2</authentication>"))
        << "IMAP imap.example.test:993 SSL/TLS OAuth2 (custom) jo.doe@example.test" << 0 << false;
    QTest::newRow("sign-in we cannot do")
        << Document(Server("incomingServer", "imap", "imap.example.test", "993", "SSL",
                           "<authentication>GSSAPI</authentication>"))
        << QString() << 1 << false;
    QTest::newRow("no authentication element means password")
        << Document(Server("incomingServer", "imap", "imap.example.test", "993", "SSL", ""))
        << "IMAP imap.example.test:993 SSL/TLS password jo.doe@example.test" << 0 << false;
    QTest::newRow("broken host and port left out")
        << Document(Server("incomingServer", "imap", "imap.example.test/x", "993", "SSL") +
                    Server("incomingServer", "pop3", "pop.example.test", "99999", "SSL") +
                    Server("outgoingServer", "smtp", "smtp.example.test", "465", "SSL"))
        << "SMTP smtp.example.test:465 SSL/TLS password jo.doe@example.test" << 2 << false;
    QTest::newRow("other server kinds skipped")
        << Document(Server("incomingServer", "exchange", "ex.example.test", "443", "SSL") +
                    Server("outgoingServer", "smtp", "smtp.example.test", "465", "SSL"))
        << "SMTP smtp.example.test:465 SSL/TLS password jo.doe@example.test" << 0 << false;
    QTest::newRow("not a configuration document")
        << QByteArray("<html><body>Not here</body></html>") << QString() << 0 << true;
    QTest::newRow("cut off")
        << Document(Server("incomingServer", "imap", "i.example.test", "993", "SSL")).left(150)
        << QString() << 0 << true;
  }
  void autoconfig() {
    QFETCH(QByteArray, document);
    QFETCH(QString, servers);
    QFETCH(int, notes);
    QFETCH(bool, error);
    const QString url = QStringLiteral("https://autoconfig.example.test/mail/config-v1.1.xml");
    const auto parsed = ParseAutoconfig(document, Address, ssAutoconfig, url);
    QCOMPARE(Describe(parsed.Servers), servers);
    QCOMPARE(parsed.Notes.size(), notes);
    QCOMPARE(!parsed.Error.isEmpty(), error);
    for (const auto &server : parsed.Servers) {
      QCOMPARE(server.Source, ssAutoconfig);
      QCOMPARE(server.SourceDetail, url);
    }
  }

  void providerTable_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("mx");
    QTest::addColumn<QString>("servers");
    QTest::newRow("by domain, any case")
        << "GMail.com" << QString()
        << "IMAP imap.gmail.com:993 SSL/TLS OAuth2 (google) a@GMail.com; "
           "POP3 pop.gmail.com:995 SSL/TLS OAuth2 (google) a@GMail.com; "
           "SMTP smtp.gmail.com:465 SSL/TLS OAuth2 (google) a@GMail.com";
    QTest::newRow("no POP3 where none is offered")
        << "icloud.com" << QString()
        << "IMAP imap.mail.me.com:993 SSL/TLS password a@icloud.com; "
           "SMTP smtp.mail.me.com:587 STARTTLS password a@icloud.com";
    QTest::newRow("hosted by MX, trailing dot")
        << "hosted.test"
        << "example-test.mail.protection.outlook.com."
        << "IMAP outlook.office365.com:993 SSL/TLS OAuth2 (microsoft) a@hosted.test; "
           "POP3 outlook.office365.com:995 SSL/TLS OAuth2 (microsoft) a@hosted.test; "
           "SMTP smtp.office365.com:587 STARTTLS OAuth2 (microsoft) a@hosted.test";
    QTest::newRow("MX suffix must end at a label") << "hosted.test"
                                                   << "mx.notgoogle.com" << QString();
    QTest::newRow("unknown domain") << "example.test" << QString() << QString();
  }
  void providerTable() {
    QFETCH(QString, domain);
    QFETCH(QString, mx);
    QFETCH(QString, servers);
    const QString address = QStringLiteral("a@") + domain;
    const auto found = mx.isEmpty() ? ProviderServersForDomain(domain, address)
                                    : ProviderServersForMx(mx, address);
    QCOMPARE(Describe(found), servers);
    for (const auto &server : found)
      QCOMPARE(server.Source, mx.isEmpty() ? ssProviderTable : ssProviderTableMx);
  }

  void addresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("domain"); // empty: refused
    QTest::newRow("plain") << " Jo@Example.TEST "
                           << "example.test";
    QTest::newRow("international") << "jo@bücher.test"
                                   << "xn--bcher-kva.test";
    QTest::newRow("last @ splits") << "\"a@b\"@example.test"
                                   << "example.test";
    QTest::newRow("no domain") << "jo@" << QString();
    QTest::newRow("single label") << "jo@localhost" << QString();
    QTest::newRow("path in domain") << "jo@example.test/evil" << QString();
    QTest::newRow("query in domain") << "jo@example.test?x=1" << QString();
    QTest::newRow("port in domain") << "jo@example.test:8080" << QString();
    QTest::newRow("empty label") << "jo@example..test" << QString();
    QTest::newRow("space in local part") << "j o@example.test" << QString();
  }
  void addresses() {
    QFETCH(QString, address);
    QFETCH(QString, domain);
    QString local, found;
    QCOMPARE(SplitAddress(address, local, found), !domain.isEmpty());
    QCOMPARE(found, domain);
  }

  void proxy_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("proxy"); // type host:port user:password, or "direct"
    const QStringList both{"https_proxy=http://alice:s3cret@proxy.test:3128",
                           "http_proxy=proxy.test:8000", "no_proxy=.internal.test,other.test"};
    QTest::newRow("https with credentials") << both << "https://autoconfig.example.test/x"
                                            << "http proxy.test:3128 alice:s3cret";
    QTest::newRow("http without scheme") << both << "http://autoconfig.example.test/x"
                                         << "http proxy.test:8000 ";
    QTest::newRow("no_proxy suffix") << both << "https://a.internal.test/x"
                                     << "direct";
    QTest::newRow("no_proxy name") << both << "https://other.test/x"
                                   << "direct";
    QTest::newRow("no_proxy is not a substring") << both << "https://another.test/x"
                                                 << "http proxy.test:3128 alice:s3cret";
    QTest::newRow("upper-case HTTPS_PROXY")
        << QStringList{"HTTPS_PROXY=socks5://proxy.test"} << "https://example.test/x"
        << "socks5 proxy.test:1080 ";
    QTest::newRow("HTTP_PROXY ignored")
        << QStringList{"HTTP_PROXY=proxy.test:8000"} << "http://example.test/x"
        << "direct";
    QTest::newRow("no_proxy star")
        << QStringList{"https_proxy=proxy.test:1", "no_proxy=*"} << "https://example.test/x"
        << "direct";
    QTest::newRow("none") << QStringList{} << "https://example.test/x"
                          << "direct";
  }
  void proxy() {
    QFETCH(QStringList, environment);
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    QProcessEnvironment env;
    for (const QString &entry : environment)
      env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    TEnvironmentProxyFactory factory(env);
    const auto proxies = factory.queryProxy(QNetworkProxyQuery(QUrl(url)));
    QCOMPARE(proxies.size(), 1);
    const QNetworkProxy &p = proxies.first();
    const QString shown =
        p.type() == QNetworkProxy::NoProxy
            ? QStringLiteral("direct")
            : QStringLiteral("%1 %2:%3 %4")
                  .arg(p.type() == QNetworkProxy::Socks5Proxy ? "socks5" : "http", p.hostName())
                  .arg(p.port())
                  .arg(p.user().isEmpty() ? QString() : p.user() + u':' + p.password());
    QCOMPARE(shown, proxy);
  }

  // A better source replaces a worse one for the same protocol, never the
  // other way round.
  void offerKeepsTheBetterSource() {
    TDiscoveredSettings settings;
    TDiscoveredServer guess;
    guess.Host = QStringLiteral("imap.guess.test");
    guess.Source = ssMxGuess;
    TDiscoveredServer srv = guess;
    srv.Host = QStringLiteral("imap.srv.test");
    srv.Source = ssSrvRecord;
    settings.Offer(guess);
    settings.Offer(srv);
    settings.Offer(guess);
    QCOMPARE(settings.Imap->Host, srv.Host);
    QVERIFY(!settings.Pop3);
    QCOMPARE(settings.Incoming()->Host, srv.Host);
  }
};

QTEST_GUILESS_MAIN(TestDiscoverUnits)
#include "test_discover_units.moc"
