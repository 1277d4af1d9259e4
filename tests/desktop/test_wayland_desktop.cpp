// The program on Wayland: sway headless at a fractional scale with waybar's
// tray and dunst, on a private bus, everything as an unprivileged user. The
// program runs natively (QT_QPA_PLATFORM=wayland): its window and its splash
// appear at the output's scale, its item shows in waybar whether waybar
// runs first, comes 5 s later or crashes and restarts, and a check started
// from the tray menu ends in a notification.

#include "DesktopMailSetup.h"
#include "WaylandSession.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "storage/NotifyItems.h"
#include "support/DovecotServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QTemporaryDir>

namespace {

const QString Watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString User = QStringLiteral("way1");
const QString Password = QStringLiteral("wayland pass");
constexpr QRgb Rim = qRgb(0x1d, 0x2b, 0x3a);
constexpr int IconPixels = 20;
constexpr qint64 AppearMs = 3000; // the goal is 1 s; some room for a loaded machine

} // namespace

class TestWaylandDesktop : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FFolder;
  QTemporaryDir FCaFolder;
  TDovecotServer FDovecot;
  TPanelBus FBus;
  TWaylandSession FSession;
  std::unique_ptr<QProcess> FProgram;
  QString FShots = QStringLiteral(VANDREL_BINARY_DIR "/screenshots");

  QString ItemService() const {
    // The program runs under setpriv, which becomes it (same process).
    return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(FProgram->processId());
  }
  bool ItemRegistered() const {
    for (const QString &item : FBus.RegisteredItems())
      if (item.startsWith(ItemService()))
        return true;
    return false;
  }
  bool IconDrawn() const {
    const QImage screen = FSession.Grab();
    int count = 0;
    const int height = qMin(screen.height(), int(TWaylandSession::BarHeight * 2));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < screen.width(); ++x) {
        const QRgb p = screen.pixel(x, y);
        if (qAbs(qRed(p) - qRed(Rim)) < 24 && qAbs(qGreen(p) - qGreen(Rim)) < 24 &&
            qAbs(qBlue(p) - qBlue(Rim)) < 24)
          ++count;
      }
    return count >= IconPixels;
  }
  bool ClickMenu(const QString &label) const {
    const QDBusMessage reply = FBus.Call(ItemService(), QStringLiteral("/MenuBar"), MenuInterface,
                                         QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.arguments().size() != 2)
      return false;
    const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    int found = -1;
    while (!layout.atEnd()) {
      QDBusVariant child;
      layout >> child;
      const QDBusArgument entry = child.variant().value<QDBusArgument>();
      entry.beginStructure();
      entry >> id >> properties;
      entry.endStructure();
      if (ShownLabel(properties.value("label").toString()) == label)
        found = id;
    }
    layout.endArray();
    layout.endStructure();
    if (found < 0)
      return false;
    FBus.Call(
        ItemService(), QStringLiteral("/MenuBar"), MenuInterface, QStringLiteral("Event"),
        {found, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
    return true;
  }
  // Starts waybar; the time from its watcher appearing to the icon drawn.
  qint64 StartWaybarUntilIconDrawn() {
    if (!FSession.StartWaybar())
      return -1;
    QElapsedTimer clock;
    bool watcher = false;
    const bool drawn = WaitFor([&] {
      if (!watcher && FBus.HasName(Watcher)) {
        watcher = true;
        clock.start();
      }
      return watcher && IconDrawn();
    });
    return drawn ? clock.elapsed() : -1;
  }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QDir().mkpath(FShots);
    const TTestCertificates certs = MakeTestCa(FCaFolder.path());
    QVERIFY2(FDovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(FDovecot.ErrorString()));
    QVERIFY(FDovecot.AddUser(User, Password));
    QVERIFY(StorePop3Account(FDovecot, QStringLiteral("Way"), User, Password));
    StoreCatchAllItem(true);

    // The session's user must reach both folders.
    for (const QString &folder : {FFolder.path(), FHome->Path()})
      QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::ExeOther));
    QVERIFY2(FSession.Prepare(FFolder.path(), FHome->Path()), "no unprivileged user");
    const QString busFolder = FFolder.path() + QStringLiteral("/bus");
    QVERIFY(QDir().mkpath(busFolder));
    QVERIFY(FSession.HandOver(busFolder));
    QVERIFY2(FBus.Start(busFolder, FSession.RunAs()), "no private dbus-daemon");
    FSession.BusAddress = FBus.Address();
    QVERIFY2(FSession.StartSway(), "sway did not start");
    QVERIFY2(FSession.StartDunst(), "dunst did not start");
    QVERIFY2(WaitFor([&] { return FBus.HasName("org.freedesktop.Notifications"); }),
             "dunst took no name");
  }

  void cleanup() {
    if (FProgram)
      TDesktopSession::Stop(*FProgram);
    FProgram.reset();
    FSession.KillWaybar();
    QVERIFY(WaitFor([&] { return !FBus.HasName(Watcher); }));
  }

  // waybar first: the window and the splash at the output's scale, the
  // item in the bar, a check's notification.
  void windowItemAndNotification() {
    QVERIFY(FSession.StartWaybar());
    QVERIFY2(WaitFor([&] { return FBus.HasName(Watcher); }), "waybar made no watcher");
    FProgram = FSession.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {});
    QVERIFY(FProgram->waitForStarted());
    QList<QPair<QString, QSize>> windows;
    QVERIFY2(WaitFor([&] {
               windows = FSession.Windows(QStringLiteral("vandrel"));
               return windows.size() >= 2; // the main window and the splash
             }),
             "no window and splash on Wayland");
    QVERIFY2(WaitFor([&] { return IconDrawn(); }), "no icon in waybar");
    QVERIFY(ItemRegistered());
    FSession.Grab().save(FShots + QStringLiteral("/wayland-window-and-waybar.png"));
    QCOMPARE(FSession.Scale(), 1.5);
    // The toolkit's scaling follows the output: the splash (the floating
    // one; the tiled main window fills the output) keeps its design width
    // of 404 logical pixels, drawn at 1.5 device pixels each, and is not
    // scaled by the program a second time.
    const auto splash =
        std::min_element(windows.cbegin(), windows.cend(), [](const auto &a, const auto &b) {
          return a.second.width() < b.second.width();
        });
    qInfo("splash: %d x %d logical", splash->second.width(), splash->second.height());
    QVERIFY2(
        qAbs(splash->second.width() - 404) <= 8,
        qPrintable(QStringLiteral("%1: %2 wide").arg(splash->first).arg(splash->second.width())));

    QVERIFY(FDovecot.DeliverNew(User, "From: Ann <ann@x.org>\r\nSubject: On Wayland\r\n\r\nHi.\r\n")
                .size());
    QVERIFY(ClickMenu(QStringLiteral("Check e-mails now")));
    QVERIFY2(WaitFor([&] {
               return FSession.Run({"dunstctl", "history"}).contains("Ann: On Wayland");
             }),
             "no notification from the check");
    FSession.Grab().save(FShots + QStringLiteral("/wayland-notification.png"));
  }

  // waybar 5 s after the program, then a crash and a restart of it.
  void waybarLateAndRestarted() {
    FProgram = FSession.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {"-startminimized"});
    QVERIFY(FProgram->waitForStarted());
    // The delay is the case itself, not a wait for something.
    QTest::qWait(5000);
    const qint64 late = StartWaybarUntilIconDrawn();
    QVERIFY2(late >= 0, "no icon in a waybar that came late");
    qInfo("waybar 5 s late: icon drawn %lld ms after the watcher appeared", late);
    QVERIFY2(late <= AppearMs, qPrintable(QString::number(late)));
    FSession.Grab().save(FShots + QStringLiteral("/waybar-icon.png"));

    FSession.KillWaybar();
    QVERIFY(WaitFor([&] { return !FBus.HasName(Watcher); }));
    const qint64 back = StartWaybarUntilIconDrawn();
    QVERIFY2(back >= 0, "the icon did not come back after waybar restarted");
    qInfo("waybar restarted: icon drawn %lld ms after the watcher appeared", back);
    QVERIFY2(back <= AppearMs, qPrintable(QString::number(back)));
    QVERIFY(ItemRegistered());
  }
};

QTEST_GUILESS_MAIN(TestWaylandDesktop)
#include "test_wayland_desktop.moc"
