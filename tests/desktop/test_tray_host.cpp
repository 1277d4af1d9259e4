// A desktop whose tray host comes late or not at all, with a window manager
// (openbox) on Xvfb: a program started hidden shows its window once ten
// seconds passed without a notification area, says so once in a desktop
// notification whose action opens the window, keeps running, and its icon
// docks as soon as a tray host (trayer) appears; with a tray host from the
// start it stays hidden.

#include "SniHosts.h"
#include "support/NotificationService.h"
#include "support/TempHome.h"

namespace {

// The program waits 10 s for a notification area; a little more for load.
constexpr int NoTrayShowMs = 10000;

} // namespace

class TestTrayHost : public QObject {
  Q_OBJECT

  std::unique_ptr<TDesktopSession> FDesktop;
  std::unique_ptr<TTempHome> FHome;
  QString FShots = QStringLiteral(VANDREL_BINARY_DIR "/screenshots");

  std::unique_ptr<QProcess> StartHidden() {
    return FDesktop->StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {"-startminimized"},
                                  FDesktop->Environment());
  }

private slots:
  void init() {
    FHome = std::make_unique<TTempHome>();
    FDesktop = std::make_unique<TDesktopSession>();
    QVERIFY2(FDesktop->StartDisplay(), "Xvfb did not start");
    QVERIFY2(FDesktop->StartWindowManager(), "openbox did not start");
    QDir().mkpath(FShots);
  }
  void cleanup() {
    FDesktop.reset();
    FHome.reset();
  }

  void noTrayShowsTheWindowThenDocksLate() {
    QElapsedTimer clock;
    clock.start();
    auto program = StartHidden();
    QVERIFY(program->waitForStarted());
    QVERIFY2(WaitFor([&] { return FDesktop->MainWindowShown(); }, NoTrayShowMs + DesktopWaitMs),
             "no window without a tray");
    // Not before the program gave the tray its time.
    QVERIFY2(clock.elapsed() >= NoTrayShowMs - 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!FDesktop->DockedIcon());
    // The program's own envelope, not the toolkit's generic window glyph.
    const QString icon =
        FDesktop->Run(QStringLiteral("xprop"),
                      {"-id", QString::number(FDesktop->MainWindow()->Id), "_NET_WM_ICON"});
    QVERIFY2(icon.startsWith(QStringLiteral("_NET_WM_ICON(CARDINAL) =")),
             qPrintable(icon.left(80)));
    FDesktop->Screenshot(FShots + QStringLiteral("/no-tray-window.png"));

    QVERIFY2(FDesktop->StartTrayer(), "trayer made no window");
    QVERIFY2(WaitFor([&] { return FDesktop->DockedIcon().has_value(); }),
             "the icon did not dock when the tray host came");
    QVERIFY(program->state() == QProcess::Running);
    FDesktop->Screenshot(FShots + QStringLiteral("/late-tray-docked.png"));
    TDesktopSession::Stop(*program);
  }

  // No tray and no status-notifier watcher, but a notification service: the
  // window, one notice, its action, the launcher's second start.
  void noTrayNoticeAndSecondStart() {
    // A bus that starts no keyring: the program would wait for its unlock.
    QTemporaryDir folder;
    TPanelBus bus;
    QVERIFY2(bus.Start(folder.path()), "no private dbus-daemon");
    TNotificationService service;
    QVERIFY(service.UseBus(bus.Address()));
    QVERIFY(service.Register());
    service.Capabilities = {"body", "actions"};
    FDesktop->BusAddress = service.Address();
    auto program = StartHidden();
    QVERIFY(program->waitForStarted());
    QVERIFY2(WaitFor([&] { return service.Notices.size() == 1; }, NoTrayShowMs + DesktopWaitMs),
             "no notice without a tray");
    const TNotificationService::TNotice notice = service.Notices.first();
    QCOMPARE(notice.Summary, QString("Vandrel has no tray icon"));
    QVERIFY2(notice.Body.contains("keeps checking"), qPrintable(notice.Body));
    QCOMPARE(notice.Actions, (QStringList{"default", "Open window", "open-window", "Open window"}));
    QVERIFY(WaitFor([&] { return FDesktop->MainWindowShown(); }));

    // Closed, the window comes back through the notice's action...
    FDesktop->SendDeleteWindow(FDesktop->MainWindow()->Id);
    QVERIFY(WaitFor([&] { return !FDesktop->MainWindowShown(); }));
    service.InvokeAction(notice.Id, "open-window");
    QVERIFY2(WaitFor([&] { return FDesktop->MainWindowShown(); }), "the action opened nothing");
    // ...and through the launcher: a second start shows it and ends.
    FDesktop->SendDeleteWindow(FDesktop->MainWindow()->Id);
    QVERIFY(WaitFor([&] { return !FDesktop->MainWindowShown(); }));
    auto second =
        FDesktop->StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {}, FDesktop->Environment());
    QVERIFY(second->waitForFinished(DesktopWaitMs));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(WaitFor([&] { return FDesktop->MainWindowShown(); }),
             "the second start showed nothing");
    QVERIFY(program->state() == QProcess::Running);
    QCOMPARE(service.Notices.size(), 1); // said once
    TDesktopSession::Stop(*program);
  }

  void trayFromTheStartKeepsTheWindowHidden() {
    QVERIFY2(FDesktop->StartTrayer(), "trayer made no window");
    auto program = StartHidden();
    QVERIFY(program->waitForStarted());
    QVERIFY2(WaitFor([&] { return FDesktop->DockedIcon().has_value(); }), "the icon did not dock");
    // Past the program's wait for a tray: the window must stay hidden.
    QVERIFY(!WaitFor([&] { return FDesktop->MainWindowShown(); }, NoTrayShowMs + 3000));
    QVERIFY(program->state() == QProcess::Running);
    TDesktopSession::Stop(*program);
  }
};

QTEST_GUILESS_MAIN(TestTrayHost)
#include "test_tray_host.moc"
