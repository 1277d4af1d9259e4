// A push connection whose server vanishes without a word: the link to it
// goes down in a network namespace of the test's own, so every packet is
// dropped in the kernel and nothing answers the keep-alive probes (a relay
// in user space would answer them itself). The connection must be found dead
// and replaced, and a message delivered while it was dead is alerted soon
// after the new connection stands. Needs root (the namespace and the link).

#include "mail/monitor/MailMonitor.h"
#include "storage/NotifyItems.h"
#include "support/DovecotAccount.h"
#include "support/DovecotServer.h"
#include "support/RecordingHost.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <unistd.h>

namespace {

QByteArray Message(const QByteArray &subject) {
  return "From: Sender <s@example.org>\r\nTo: me@example.org\r\nSubject: " + subject +
         "\r\n\r\nHello.\r\n";
}

const QString Waiting = QStringLiteral("Push: waiting for new mail");

} // namespace

class TestPushDeadLink : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FCaFolder;
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  // The namespace holds the client's end of a veth pair; the server's end
  // (and Dovecot) stays in the test's own namespace.
  QString FNamespace, FServerLink, FClientLink, FServerAddress;
  int FRootFd = -1, FNamespaceFd = -1;
  bool FMade = false;
  bool FInNamespace = false; // this thread's namespace

  // Runs ip in the test's own namespace, whichever this thread is in.
  bool Ip(const QStringList &arguments, bool inNamespace = false) {
    QProcess ip;
    QStringList all = arguments;
    if (inNamespace)
      all = QStringList{"-n", FNamespace} + arguments;
    // The child is forked by this thread and takes its namespace with it.
    if (FInNamespace)
      ::setns(FRootFd, CLONE_NEWNET);
    ip.start(QStringLiteral("ip"), all);
    if (FInNamespace)
      ::setns(FNamespaceFd, CLONE_NEWNET);
    if (!ip.waitForFinished(10000) || ip.exitCode() != 0) {
      qWarning() << "ip" << all << ip.readAllStandardError();
      return false;
    }
    return true;
  }

private slots:
  void initTestCase() {
    if (::geteuid() != 0)
      QSKIP("needs root: the test makes a network namespace and takes its link down");
    const qint64 pid = QCoreApplication::applicationPid();
    FNamespace = QStringLiteral("vdl%1").arg(pid);
    FServerLink = QStringLiteral("vdl%1s").arg(pid);
    FClientLink = QStringLiteral("vdl%1c").arg(pid);
    const QString net = QStringLiteral("10.213.%1.").arg(pid % 250);
    FServerAddress = net + "1";
    QVERIFY(Ip({"netns", "add", FNamespace}));
    FMade = true;
    QVERIFY(Ip({"link", "add", FServerLink, "type", "veth", "peer", "name", FClientLink}));
    QVERIFY(Ip({"link", "set", FClientLink, "netns", FNamespace}));
    QVERIFY(Ip({"addr", "add", FServerAddress + "/30", "dev", FServerLink}));
    QVERIFY(Ip({"link", "set", FServerLink, "up"}));
    QVERIFY(Ip({"addr", "add", net + "2/30", "dev", FClientLink}, true));
    QVERIFY(Ip({"link", "set", FClientLink, "up"}, true));
    QVERIFY(Ip({"link", "set", "lo", "up"}, true));
    FRootFd = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    FNamespaceFd = ::open(qPrintable("/run/netns/" + FNamespace), O_RDONLY | O_CLOEXEC);
    QVERIFY(FRootFd >= 0 && FNamespaceFd >= 0);

    FHome = std::make_unique<TTempHome>();
    QVERIFY(FCaFolder.isValid());
    FCerts = MakeTestCa(FCaFolder.path());
    FDovecot.AddListenAddress(FServerAddress);
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
    auto all = TNotifyItemData::Create();
    all->ItemName = QStringLiteral("all");
    all->AccountGUID = EmptyGUID;
    all->PopUpBalloon = true;
    AddNotificationItem(*all);
  }

  void cleanupTestCase() {
    if (FMade)
      Ip({"netns", "del", FNamespace}); // takes the veth pair with it
    for (const int fd : {FRootFd, FNamespaceFd})
      if (fd >= 0)
        ::close(fd);
  }

  void deadLinkReplaced_data() {
    QTest::addColumn<int>("idleS");
    QTest::addColumn<int>("intervalS");
    QTest::addColumn<int>("count");
    QTest::newRow("short probe timings") << 2 << 1 << 3;
    QTest::newRow("the program's timings")
        << TMailSettings().PushKeepAliveIdleS << TMailSettings().PushKeepAliveIntervalS
        << TMailSettings().PushKeepAliveCount;
  }

  void deadLinkReplaced() {
    QFETCH(int, idleS);
    QFETCH(int, intervalS);
    QFETCH(int, count);
    if (idleS == TMailSettings().PushKeepAliveIdleS &&
        !qEnvironmentVariableIsSet("VANDREL_TEST_DEFAULT_KEEPALIVE"))
      QSKIP("takes about three minutes: set VANDREL_TEST_DEFAULT_KEEPALIVE to run it");

    // The monitor's threads and the connections they make live in the
    // namespace: made while this thread is in it.
    QCOMPARE(::setns(FNamespaceFd, CLONE_NEWNET), 0);
    FInNamespace = true;
    struct TBack {
      TestPushDeadLink &Test;
      ~TBack() {
        ::setns(Test.FRootFd, CLONE_NEWNET);
        Test.FInNamespace = false;
      }
    } back{*this};

    TMailSettings settings;
    settings.PushKeepAliveIdleS = idleS;
    settings.PushKeepAliveIntervalS = intervalS;
    settings.PushKeepAliveCount = count;
    settings.IdleRetryFirstMs = 500;
    settings.Imap.ConnectMs = 3000;
    TAccountItemData account = DovecotAccount(FDovecot, QStringLiteral("dead%1").arg(idleS),
                                              QStringLiteral("pass"), asIMAP);
    account.HostName = FServerAddress;
    account.Port = FDovecot.ImapPort();
    account.Security = asNone;
    account.Active = true;
    account.ImapIdle = true;

    TRecordingHost host;
    TMailMonitor monitor(host, settings);
    const TCheckContext &context = monitor.Context();
    monitor.SetAccounts({account});
    QTRY_COMPARE_WITH_TIMEOUT(context.StatusOf(account.GUID).Push, Waiting, 20000);

    // The server's end goes down: the client's packets go nowhere.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(Ip({"link", "set", FServerLink, "down"}));
    QVERIFY(!FDovecot.DeliverNew(account.LoginName, Message("in the gap")).isEmpty());
    const qint64 bound = 3 * 60 * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(context.StatusOf(account.GUID).Push.contains("retrying"), bound);
    const qint64 foundMs = clock.elapsed();
    qInfo("dead connection found after %lld ms (probes %d + %d x %d s)", foundMs, idleS, count,
          intervalS);
    QVERIFY2(foundMs < bound, qPrintable(QString::number(foundMs)));
    QVERIFY(host.Balloons.isEmpty());

    QVERIFY(Ip({"link", "set", FServerLink, "up"}));
    QTRY_COMPARE_WITH_TIMEOUT(context.StatusOf(account.GUID).Push, Waiting, 60000);
    const qint64 reconnectedMs = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(!host.Balloons.isEmpty(), 5000);
    const qint64 alertMs = clock.elapsed() - reconnectedMs;
    qInfo("reconnected after %lld ms; the gap's message alerted %lld ms later",
          reconnectedMs - foundMs, alertMs);
    QVERIFY2(alertMs <= 5000, qPrintable(QString::number(alertMs)));
    QCOMPARE(host.Balloons, QStringList{"Incoming e-mail!|Sender: in the gap\r\n"});
    monitor.Stop();
  }
};

QTEST_GUILESS_MAIN(TestPushDeadLink)
#include "test_push_deadlink.moc"
