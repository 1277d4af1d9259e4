// The program on Wayland: sway headless at a fractional scale with waybar's
// tray and dunst, on a private bus, everything as an unprivileged user. The
// program runs natively (QT_QPA_PLATFORM=wayland): its window and its splash
// appear at the output's scale, its item shows in waybar whether waybar
// runs first, comes 5 s later or crashes and restarts, a check started from
// the tray menu ends in a notification (also from a notification service
// that starts after the check), and the account dialog and the notification
// settings open from the keyboard. Screenshots are taken once the
// compositor shows the window drawn.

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
  // The keys that reach a control of the main window: Alt+I puts the focus
  // in the check interval; from there the window's tab order (visual,
  // pinned by test_accessibility) leads on.
  static QStringList FromInterval(int tabs) {
    QStringList keys{"-M", "alt", "-k", "i", "-m", "alt"};
    for (int i = 0; i < qAbs(tabs); ++i)
      keys << (tabs < 0 ? QStringList{"-M", "shift", "-k", "Tab", "-m", "shift"}
                        : QStringList{"-k", "Tab"});
    return keys;
  }
  // Opens a dialog with keys, checks it is drawn, saves its screenshot and
  // closes it with Escape.
  void OpenDialog(const QStringList &keys, const QString &title, const QString &shot) {
    const QImage before = FSession.Grab();
    QVERIFY(FSession.Type(keys));
    double differing = 0;
    const QImage drawn =
        FSession.GrabWhenDrawn(QStringLiteral("vandrel"), title, before, &differing);
    QVERIFY2(
        !drawn.isNull(),
        qPrintable(
            QStringLiteral("%1 not shown drawn (%2 of it changed)").arg(title).arg(differing)));
    qInfo("%s: %.0f %% of its place drawn anew", qPrintable(title), differing * 100);
    drawn.save(FShots + shot);
    // Whole on the output, with its title bar and its buttons.
    const QRect output(QPoint(0, 0), drawn.size() / FSession.Scale());
    for (const auto &[name, rect] : FSession.WindowRects(QStringLiteral("vandrel")))
      if (name == title)
        QVERIFY2(output.contains(rect), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 on %6x%7")
                                                       .arg(title)
                                                       .arg(rect.x())
                                                       .arg(rect.y())
                                                       .arg(rect.width())
                                                       .arg(rect.height())
                                                       .arg(output.width())
                                                       .arg(output.height())));
    QVERIFY(FSession.Type({"-k", "Escape"}));
    QVERIFY2(WaitFor([&] {
               for (const auto &window : FSession.Windows(QStringLiteral("vandrel")))
                 if (window.first == title)
                   return false;
               return true;
             }),
             qPrintable(title + " did not close"));
  }
  // dunst puts a notification in its history only once it has closed: the
  // notification is waited for while it shows (and, with shot, saved once
  // drawn: the part below the bar at the right differs from before), then
  // closed, and the lines are looked for in the history.
  bool ShownNotification(const QImage &before, const QString &shot, const QStringList &lines) {
    if (!WaitFor([&] {
          return FSession.Run({"dunstctl", "count", "displayed"}).trimmed().toInt() > 0;
        }))
      return false;
    if (!shot.isEmpty()) {
      const double scale = FSession.Scale();
      const int width = qRound(before.width() / scale);
      const QRect corner(width - 360, TWaylandSession::BarHeight + 2, 360, 150);
      QImage shown;
      const bool drawn = WaitFor([&] {
        shown = FSession.Grab();
        return TWaylandSession::Differing(before, shown, corner, scale) >= 0.05;
      });
      if (!drawn)
        return false;
      shown.save(FShots + shot);
    }
    FSession.Run({"dunstctl", "close"});
    return WaitFor([&] {
      const QString history = FSession.Run({"dunstctl", "history"});
      return std::all_of(lines.cbegin(), lines.cend(),
                         [&](const QString &line) { return history.contains(line); });
    });
  }
  bool ClickMenu(const QString &label) const { return FBus.ClickMenuEntry(ItemService(), label); }
  // Starts waybar; the time from its watcher appearing to the icon drawn.
  qint64 StartWaybarUntilIconDrawn() {
    if (!FSession.StartWaybar())
      return -1;
    return FBus.MsFromWatcherUntil([this] { return IconDrawn(); });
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
    QVERIFY(WaitFor([&] { return !FSession.Grab().isNull(); }));
    const QImage empty = FSession.Grab();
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
    const QImage shown =
        FSession.GrabWhenDrawn(QStringLiteral("vandrel"), QStringLiteral("Vandrel"), empty);
    QVERIFY2(!shown.isNull(), "the main window is not shown drawn");
    shown.save(FShots + QStringLiteral("/wayland-window-and-waybar.png"));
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
    const QImage beforeCheck = FSession.Grab();
    QVERIFY(ClickMenu(QStringLiteral("Check e-mails now")));
    QVERIFY2(ShownNotification(beforeCheck, QStringLiteral("/wayland-notification.png"),
                               {"Incoming e-mail!", "Ann: On Wayland"}),
             "no notification from the check");

    // waybar has no balloons: a check's balloon that finds no notification
    // service goes to the one that starts later.
    FSession.KillDunst();
    QVERIFY(WaitFor([&] { return !FBus.HasName("org.freedesktop.Notifications"); }));
    QVERIFY(FDovecot.DeliverNew(User, "From: Bo <bo@x.org>\r\nSubject: Before dunst\r\n\r\n.\r\n")
                .size());
    QVERIFY(ClickMenu(QStringLiteral("Check e-mails now")));
    // The count comes after the balloon: by then the balloon found no service.
    QVERIFY(WaitFor([&] { return FBus.ItemTip(ItemService()) == "2 new e-mails."; }));
    QVERIFY2(FSession.StartDunst(), "dunst did not start again");
    QVERIFY2(ShownNotification(QImage(), QString(),
                               {"Incoming e-mails!", "Ann: On Wayland", "Bo: Before dunst"}),
             "no notification from a service that came after the check");
  }

  // The account dialog and the notification settings, opened from the
  // keyboard in the running program, appear drawn at the output's scale.
  void dialogsFromTheKeyboard() {
    FProgram = FSession.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {});
    QVERIFY(FProgram->waitForStarted());
    // The main window alone: keys typed while the splash shows go to it.
    QVERIFY2(WaitFor([&] {
               const auto windows = FSession.Windows(QStringLiteral("vandrel"));
               return windows.size() == 1 && windows.first().first == QStringLiteral("Vandrel");
             }),
             "no main window without the splash");
    // "Add new e-mail account" is five controls before the interval, "Add
    // new e-mail notification" eight after it.
    OpenDialog(FromInterval(-5) << "-k"
                                << "space",
               QStringLiteral("E-mail account settings"),
               QStringLiteral("/wayland-account-dialog.png"));
    OpenDialog(FromInterval(8) << "-k"
                               << "space",
               QStringLiteral("Notification settings"),
               QStringLiteral("/wayland-notification-settings.png"));
    QCOMPARE(FProgram->state(), QProcess::Running);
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
