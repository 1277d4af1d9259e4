// End to end against real servers started here: Dovecot for POP3 and IMAP,
// aiosmtpd for SMTP, plain and implicit TLS, with a throwaway CA.

#include "core/Error.h"
#include "mail/MailStream.h"
#include "mail/QueryEmails.h"
#include "support/DovecotServer.h"
#include "support/SmtpSink.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString Password = QStringLiteral("s3cret pass");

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

QByteArray BodyOf(const QByteArray &raw) {
  const qsizetype end = raw.indexOf("\r\n\r\n");
  return end < 0 ? QByteArray() : raw.mid(end + 4);
}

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

class TRecordedWarnings : public TForwardWarning {
public:
  void ShowForwardWarning(const QString &text) override { Texts << text; }
  QStringList Texts;
};

} // namespace

class TestMailServers : public QObject {
  Q_OBJECT

private:
  QString NewUser() {
    const QString user = QStringLiteral("user%1").arg(++FUserCount);
    return FDovecot.AddUser(user, Password) ? user : QString();
  }
  TAccountItemData Incoming(TServerAccountType type, bool tls, const QString &user) const {
    const quint16 port = type == asPOP3 ? (tls ? FDovecot.Pop3TlsPort() : FDovecot.Pop3Port())
                                        : (tls ? FDovecot.ImapTlsPort() : FDovecot.ImapPort());
    return MakeAccount(type, port, tls, user, Password);
  }

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FCaFolder;
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  int FUserCount = 0;

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    QVERIFY(FCaFolder.isValid());
    FCerts = MakeTestCa(FCaFolder.path());
    SetExtraTrustedCaFile(FCerts.CaFile);
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
  }

  void cleanupTestCase() {
    FDovecot.Stop();
    SetExtraTrustedCaFile(QString());
  }

  // The fixture itself: delivery order gives the UIDs and the flag letters
  // reach the server as IMAP flags.
  void dovecotFixtureDeliversWithFlags() {
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, MakeMessage("a@example.org", "one", "1\r\n")).isEmpty());
    QVERIFY(!FDovecot.DeliverWithFlags(user, MakeMessage("a@example.org", "two", "2\r\n"), "S")
                 .isEmpty());
    QVERIFY(!FDovecot.DeliverWithFlags(user, MakeMessage("a@example.org", "three", "3\r\n"), "RF")
                 .isEmpty());
    QVERIFY(!FDovecot.DeliverWithFlags(user, MakeMessage("a@example.org", "four", "4\r\n"), "")
                 .isEmpty());
    const auto flags = FDovecot.Flags(user);
    QVERIFY2(flags, qPrintable(FDovecot.ErrorString()));
    QMap<uint, QStringList> expected;
    expected[1] = {};
    expected[2] = {"\\Seen"};
    expected[3] = {"\\Answered", "\\Flagged"};
    expected[4] = {};
    QCOMPARE(*flags, expected);
  }
};

QTEST_GUILESS_MAIN(TestMailServers)
#include "test_mailservers.moc"
