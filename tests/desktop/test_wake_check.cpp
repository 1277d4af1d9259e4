// The tray program checks at once when the machine wakes from suspend or the
// network comes back, heard on a private bus standing in for the system bus.
// The timer's first check is minutes away, so a connection to the mail
// server within seconds can only come from the event.

#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "support/PrivateBus.h"
#include "OffscreenProgram.h"
#include "support/TempHome.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

class TestWakeCheck : public QObject {
  Q_OBJECT

private slots:
  void eventChecksAtOnce_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariant>("argument");
    QTest::newRow("resume") << "org.freedesktop.login1" << "/org/freedesktop/login1"
                            << "org.freedesktop.login1.Manager" << "PrepareForSleep"
                            << QVariant(false);
    QTest::newRow("network back")
        << "org.freedesktop.NetworkManager" << "/org/freedesktop/NetworkManager"
        << "org.freedesktop.NetworkManager" << "StateChanged" << QVariant(uint(70));
  }

  void eventChecksAtOnce() {
    QFETCH(QString, service);
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QString, member);
    QFETCH(QVariant, argument);

    TTempHome home;
    QVERIFY(home.IsValid());
    QVERIFY(QDir().mkpath(home.SettingsFolder()));
    QFile settings(home.SettingsFolder() + QStringLiteral("vandrel.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Window]\r\nNo splash screen=1\r\n");
    settings.close();

    // A mail server that takes the connection and says nothing: enough to
    // see that a check started.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = QStringLiteral("Home");
    account.Active = true;
    account.HostName = QStringLiteral("127.0.0.1");
    account.Port = server.serverPort();
    account.Security = asNone;
    account.ServerType = asIMAP;
    account.LoginName = QStringLiteral("me");
    account.Password = QStringLiteral("secret");
    AddAccountItem(account);

    TPrivateBus bus;
    QVERIFY(!bus.Address().isEmpty());
    QDBusConnection sender = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("owner"));
    QVERIFY(sender.registerService(service));
    const auto disconnect = qScopeGuard([&] {
      sender.unregisterService(service);
      QDBusConnection::disconnectFromBus(QStringLiteral("owner"));
    });

    QProcess program;
    QProcessEnvironment env = OffscreenEnvironment(home);
    QVERIFY(!env.isEmpty());
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.Address());
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(VANDREL_TRAY_BINARY), {QStringLiteral("-startminimized")});
    QVERIFY(program.waitForStarted());
    const auto end = qScopeGuard([&] {
      program.terminate();
      if (!program.waitForFinished(5000))
        program.kill();
    });

    // The program listens once its own connection to the bus shows up.
    QDBusConnection observer(QStringLiteral("owner"));
    const int before = observer.interface()->registeredServiceNames().value().size();
    QTRY_VERIFY_WITH_TIMEOUT(
        observer.interface()->registeredServiceNames().value().size() > before, 10000);
    QVERIFY(!server.hasPendingConnections());

    // Its match rules follow its connection; a signal that overtook them is
    // sent again (a burst of events gives one check).
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal << argument;
    QElapsedTimer timer;
    timer.start();
    bool connected = false;
    while (!connected && timer.elapsed() < 15000) {
      QVERIFY(sender.send(signal));
      connected = server.waitForNewConnection(1000);
    }
    QVERIFY(connected);
    qInfo("check started %lld ms after the first event", timer.elapsed());
  }
};

QTEST_GUILESS_MAIN(TestWakeCheck)
#include "test_wake_check.moc"
