// Resume and network events heard on a private bus standing in for the system bus.
#include "platform/linux/LinuxSystemEvents.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QString Logind = QStringLiteral("org.freedesktop.login1");
const QString Nm = QStringLiteral("org.freedesktop.NetworkManager");

// One signal as a given sender sends it: "logind", "nm" (the owners of the
// well-known names) or "stranger" (a client owning neither).
struct TStep {
  QString Sender;
  QString Member;
  QVariant Arg;
};
} // namespace

Q_DECLARE_METATYPE(QList<TStep>)

class TestSystemEvents : public QObject {
  Q_OBJECT

  std::unique_ptr<TPrivateBus> FBus;

  QDBusConnection Connect(const QString &name) {
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(FBus->Address(), name);
  }

  static void Send(QDBusConnection &bus, const TStep &step) {
    const bool sleep = step.Member == QLatin1String("PrepareForSleep");
    QDBusMessage signal = QDBusMessage::createSignal(
        sleep ? QStringLiteral("/org/freedesktop/login1") : QStringLiteral("/org/freedesktop/NetworkManager"),
        sleep ? QStringLiteral("org.freedesktop.login1.Manager") : Nm, step.Member);
    signal << step.Arg;
    QVERIFY(bus.send(signal));
  }

private slots:
  void initTestCase() {
    FBus = std::make_unique<TPrivateBus>();
    QVERIFY2(!FBus->Address().isEmpty(), "dbus-daemon did not start");
  }
  void cleanupTestCase() { FBus.reset(); }

  void Events_data() {
    QTest::addColumn<QList<TStep>>("steps");
    QTest::addColumn<int>("resumes");
    QTest::addColumn<int>("networkBacks");

    const QVariant asleep = true, awake = false;
    const QVariant offline = uint(20), connected = uint(70), site = uint(60);
    // Every row ends with events that must be heard, so that the ones that
    // must not have had the time to arrive.
    QTest::newRow("resume") << QList<TStep>{{"logind", "PrepareForSleep", awake}} << 1 << 0;
    QTest::newRow("going to sleep is no resume")
        << QList<TStep>{{"logind", "PrepareForSleep", asleep}, {"logind", "PrepareForSleep", awake}}
        << 1 << 0;
    QTest::newRow("network back")
        << QList<TStep>{{"nm", "StateChanged", offline}, {"nm", "StateChanged", connected}} << 0 << 1;
    QTest::newRow("still connected is not back")
        << QList<TStep>{{"nm", "StateChanged", connected}, {"nm", "StateChanged", connected},
                        {"nm", "StateChanged", site}, {"nm", "StateChanged", connected}}
        << 0 << 2;
    QTest::newRow("strangers are not heard")
        << QList<TStep>{{"stranger", "PrepareForSleep", awake},
                        {"stranger", "StateChanged", offline},
                        {"stranger", "StateChanged", connected},
                        {"logind", "PrepareForSleep", awake}}
        << 1 << 0;
  }

  void Events() {
    QFETCH(QList<TStep>, steps);
    QFETCH(int, resumes);
    QFETCH(int, networkBacks);

    QDBusConnection logind = Connect(QStringLiteral("logind"));
    QDBusConnection nm = Connect(QStringLiteral("nm"));
    QDBusConnection stranger = Connect(QStringLiteral("stranger"));
    QVERIFY(logind.registerService(Logind));
    QVERIFY(nm.registerService(Nm));
    const auto release = qScopeGuard([&] {
      logind.unregisterService(Logind);
      nm.unregisterService(Nm);
    });

    TLinuxSystemEvents events(Connect(QStringLiteral("listener")));
    events.SetSettleMs(50);
    QSignalSpy resumed(&events, &TSystemEvents::Resumed);
    QSignalSpy back(&events, &TSystemEvents::NetworkBack);
    QSignalSpy wanted(&events, &TSystemEvents::CheckWanted);
    // A round trip on the listener's connection: the daemon handles its
    // messages in order, so its match rules are in place after this.
    QDBusConnection listener(QStringLiteral("listener"));
    QVERIFY(listener.interface()->isServiceRegistered(Logind).value());

    for (const TStep &step : steps) {
      QDBusConnection &bus = step.Sender == QLatin1String("logind") ? logind
                             : step.Sender == QLatin1String("nm")   ? nm
                                                                    : stranger;
      Send(bus, step);
    }
    QTRY_COMPARE(resumed.count() + back.count(), resumes + networkBacks);
    QTRY_COMPARE(wanted.count(), 1);
    QCOMPARE(resumed.count(), resumes);
    QCOMPARE(back.count(), networkBacks);
  }
};

QTEST_GUILESS_MAIN(TestSystemEvents)
#include "test_system_events.moc"
