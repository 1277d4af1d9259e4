// The tray icon on a status-notifier host: xfce4-panel's notification area
// on Xvfb with openbox, on a private session bus. The icon appears whether
// the panel runs before the program, comes 5 s after it, or crashes and
// restarts (each time measured from the panel's watcher appearing to the
// icon drawn in the panel); the tip, the menu and the blinking as the panel
// reads them over D-Bus; a check's balloon as a desktop notification, also
// from a notification service that starts after the check.

#include "DesktopMailSetup.h"
#include "SniHosts.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "storage/NotifyItems.h"
#include "support/DovecotServer.h"
#include "support/NotificationService.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QDBusArgument>
#include <QTemporaryDir>

namespace {

const QString Watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString User = QStringLiteral("sni1");
const QString Password = QStringLiteral("sni pass");
// The pictures' dark rim and the new-mail picture's orange.
constexpr QRgb Rim = qRgb(0x1d, 0x2b, 0x3a);
constexpr QRgb Orange = qRgb(0xff, 0x5a, 0x1f);
// What the icon's rim leaves in the panel at its smallest size.
constexpr int IconPixels = 20;
// The goal is 1 s; a loaded test machine gets some more before it fails.
constexpr qint64 AppearMs = 3000;

} // namespace

class TestSniDesktop : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FFolder;
  TDovecotServer FDovecot;
  TPanelBus FBus;
  TDesktopSession FDesktop;
  std::unique_ptr<TXfcePanel> FPanel;
  std::unique_ptr<QProcess> FProgram;
  QString FStarts; // the mail program's runs leave a file each here
  QString FShots = QStringLiteral(VANDREL_BINARY_DIR "/screenshots");

  QString ItemService() const {
    return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(FProgram->processId());
  }
  int MailProgramRuns() const { return int(QDir(FStarts).entryList(QDir::Files).size()); }
  bool IconDrawn() const { return TXfcePanel::PixelsLike(FDesktop.Grab(), Rim) >= IconPixels; }
  bool ItemRegistered() const {
    for (const QString &item : FBus.RegisteredItems())
      if (item.startsWith(ItemService()))
        return true;
    return false;
  }
  QVariant ItemProperty(const QString &name) const {
    return FBus.Property(ItemService(), QStringLiteral("/StatusNotifierItem"), ItemInterface, name);
  }
  QString Tip() const { return FBus.ItemTip(ItemService()); }
  void CallItem(const QString &method) const {
    FBus.Call(ItemService(), QStringLiteral("/StatusNotifierItem"), ItemInterface, method, {0, 0});
  }

  // The menu's entries as the panel reads them: label, "-" for a
  // separator, hidden ones left out, disabled ones marked; with their ids.
  QList<QPair<int, QString>> Menu() const {
    QList<QPair<int, QString>> entries;
    for (const auto &[id, properties] : FBus.MenuEntries(ItemService()))
      if (properties.value("type") == QStringLiteral("separator"))
        entries << qMakePair(id, QStringLiteral("-"));
      else if (properties.value("visible", true).toBool())
        entries << qMakePair(id, ShownLabel(properties.value("label").toString()) +
                                     (properties.value("enabled", true).toBool()
                                          ? QString()
                                          : QStringLiteral(" (disabled)")));
    return entries;
  }
  bool ClickMenu(const QString &label) const {
    FBus.Call(ItemService(), QStringLiteral("/MenuBar"), MenuInterface,
              QStringLiteral("AboutToShow"), {0});
    for (const auto &[id, text] : Menu())
      if (text == label) {
        FBus.Call(
            ItemService(), QStringLiteral("/MenuBar"), MenuInterface, QStringLiteral("Event"),
            {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
        return true;
      }
    return false;
  }

  void StartProgram() {
    FProgram = FDesktop.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {"-startminimized"},
                                     FDesktop.Environment());
    QVERIFY(FProgram->waitForStarted());
  }

  // Starts the panel and returns the time from its watcher appearing on the
  // bus to the icon drawn in it; -1 when it never was.
  qint64 StartPanelUntilIconDrawn() {
    FPanel = std::make_unique<TXfcePanel>();
    if (!FPanel->Start(FDesktop.Environment()))
      return -1;
    return FBus.MsFromWatcherUntil([this] { return IconDrawn(); });
  }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QDir().mkpath(FShots);
    QVERIFY(TXfcePanel::WriteConfig(FHome->ConfigHome()));
    const TTestCertificates certs = MakeTestCa(FFolder.path());
    QVERIFY2(FDovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(FDovecot.ErrorString()));
    QVERIFY(FDovecot.AddUser(User, Password));
    QVERIFY(StorePop3Account(FDovecot, QStringLiteral("Sni"), User, Password));
    StoreCatchAllItem(true);

    // The mail program: a script that leaves a file for each run.
    FStarts = InstallRecordingMailProgram(*FHome);
    QVERIFY(!FStarts.isEmpty());

    // After the home: the panel's settings store, started by the bus, reads it.
    QVERIFY2(FBus.Start(FFolder.path()), "no private dbus-daemon");
    FDesktop.BusAddress = FBus.Address();
    QVERIFY2(FDesktop.StartDisplay(), "Xvfb did not start");
    QVERIFY2(FDesktop.StartWindowManager(), "openbox did not start");
  }

  void cleanup() {
    if (FProgram)
      TDesktopSession::Stop(*FProgram);
    FProgram.reset();
    FPanel.reset();
    QVERIFY(WaitFor([&] { return !FBus.HasName(Watcher); }));
  }

  // The panel before the program; then the panel crashes and comes back.
  void panelFirstThenRestarted() {
    QVERIFY(TXfcePanel::PixelsLike(FDesktop.Grab(), Rim) < IconPixels); // nothing there yet
    FPanel = std::make_unique<TXfcePanel>();
    QVERIFY(FPanel->Start(FDesktop.Environment()));
    QVERIFY2(WaitFor([&] { return FBus.HasName(Watcher); }), "the panel made no watcher");
    QElapsedTimer clock;
    clock.start();
    StartProgram();
    QVERIFY2(WaitFor([&] { return IconDrawn(); }), "no icon in the panel");
    qInfo("icon drawn %lld ms after the program started", clock.elapsed());
    QVERIFY(ItemRegistered());
    QVERIFY2(!FDesktop.DockedIcon(), "an xembed icon beside the item");
    FDesktop.Screenshot(FShots + QStringLiteral("/xfce-panel-icon.png"));

    FPanel->Kill();
    QVERIFY(WaitFor([&] { return !FBus.HasName(Watcher); }));
    const qint64 back = StartPanelUntilIconDrawn();
    QVERIFY2(back >= 0, "the icon did not come back after the panel restarted");
    qInfo("after the restart: icon drawn %lld ms after the watcher appeared", back);
    QVERIFY2(back <= AppearMs, qPrintable(QString::number(back)));
    QVERIFY(!FDesktop.MainWindowShown());
  }

  // The panel 5 s after the program: the icon still appears, as the item
  // (the xembed icon that stood in meanwhile leaves).
  void panelFiveSecondsLate() {
    StartProgram();
    // The delay is the case itself, not a wait for something.
    QTest::qWait(5000);
    QVERIFY(!FBus.HasName(Watcher));
    const qint64 drawn = StartPanelUntilIconDrawn();
    QVERIFY2(drawn >= 0, "no icon in a panel that came late");
    qInfo("panel 5 s late: icon drawn %lld ms after the watcher appeared", drawn);
    QVERIFY2(drawn <= AppearMs, qPrintable(QString::number(drawn)));
    QVERIFY(ItemRegistered());
    QVERIFY2(WaitFor([&] { return !FDesktop.DockedIcon(); }), "an xembed icon beside the item");
  }

  // What the panel reads: the tip with the count, the menu's entries, the
  // attention state and picture while new mail waits, and all of it back
  // after the middle click. The commands' effects on both kinds of host are
  // in test_tray_cases.
  void tipMenuAndBlinking() {
    FPanel = std::make_unique<TXfcePanel>();
    QVERIFY(FPanel->Start(FDesktop.Environment()));
    StartProgram();
    QVERIFY2(WaitFor([&] { return IconDrawn(); }), "no icon in the panel");
    QCOMPARE(Tip(), QString("No new messages."));
    QCOMPARE(ItemProperty("Status").toString(), QString("Active"));
    FBus.Call(ItemService(), QStringLiteral("/MenuBar"), MenuInterface,
              QStringLiteral("AboutToShow"), {0});
    QStringList labels;
    for (const auto &entry : Menu())
      labels << entry.second;
    QCOMPARE(labels, (QStringList{"Check e-mails now", "Stop sound (disabled)", "-",
                                  "Show Window...", "-", "Quit"}));

    QVERIFY(
        FDovecot.DeliverNew(User, "From: Ann <ann@x.org>\r\nSubject: Hi\r\n\r\nHello.\r\n").size());
    QVERIFY(ClickMenu("Check e-mails now"));
    QVERIFY2(WaitFor([&] { return ItemProperty("Status").toString() == "NeedsAttention"; }),
             "no blinking");
    QVERIFY(WaitFor([&] { return Tip() == QStringLiteral("1 new e-mail."); }));
    QVERIFY2(WaitFor([&] { return TXfcePanel::PixelsLike(FDesktop.Grab(), Orange) > 0; }),
             "the panel shows no new-mail picture");
    FDesktop.Screenshot(FShots + QStringLiteral("/xfce-panel-blinking.png"));

    // The middle click, the double click of these hosts, ends it all.
    CallItem("SecondaryActivate");
    QVERIFY2(WaitFor([&] { return MailProgramRuns() == 1; }), "no mail program");
    QVERIFY(WaitFor([&] { return ItemProperty("Status").toString() == "Active"; }));
    QCOMPARE(Tip(), QString("No new messages."));
  }

  // The panel has no balloons: a check's balloon is a notification with the
  // balloon's title and one line per message. A service that comes after
  // the check still gets it, and its click is the balloon's.
  void balloonAsNotification() {
    TNotificationService service;
    service.Capabilities = {"body", "actions"};
    QVERIFY(service.UseBus(FBus.Address()));
    QVERIFY(service.Register());
    FPanel = std::make_unique<TXfcePanel>();
    QVERIFY(FPanel->Start(FDesktop.Environment()));
    StartProgram();
    QVERIFY2(WaitFor([&] { return IconDrawn(); }), "no icon in the panel");
    const int runs = MailProgramRuns();

    QVERIFY(FDovecot.DeliverNew(User, "From: Bob <bob@x.org>\r\nSubject: Tray-less\r\n\r\n.\r\n")
                .size());
    QVERIFY(ClickMenu("Check e-mails now"));
    QVERIFY2(WaitFor([&] { return !service.Notices.isEmpty(); }), "no notification");
    // Earlier cases' mail is still in the box: one line each.
    const qsizetype lines = service.Notices.last().Body.count(u'\n') + 1;
    QCOMPARE(service.Notices.last().Summary,
             lines == 1 ? QStringLiteral("Incoming e-mail!") : QStringLiteral("Incoming e-mails!"));
    QVERIFY2(service.Notices.last().Body.endsWith(QStringLiteral("Bob: Tray-less")),
             qPrintable(service.Notices.last().Body));

    service.Release();
    QVERIFY(
        FDovecot.DeliverNew(User, "From: Cid <cid@x.org>\r\nSubject: Later\r\n\r\n.\r\n").size());
    QVERIFY(ClickMenu("Check e-mails now"));
    // The count comes after the balloon: by then the balloon found no service.
    QVERIFY(WaitFor([&] { return Tip() == QStringLiteral("%1 new e-mails.").arg(lines + 1); }));
    const qsizetype before = service.Notices.size();
    QVERIFY(service.Register());
    QVERIFY2(WaitFor([&] { return service.Notices.size() > before; }),
             "no notification from a service that came late");
    const TNotificationService::TNotice late = service.Notices.last();
    QCOMPARE(late.Summary, QStringLiteral("Incoming e-mails!"));
    QVERIFY2(late.Body.endsWith(QStringLiteral("Bob: Tray-less\nCid: Later")),
             qPrintable(late.Body));
    service.InvokeAction(late.Id, QStringLiteral("default"));
    QVERIFY2(WaitFor([&] { return MailProgramRuns() == runs + 1; }),
             "the notification's click started no mail program");
    QVERIFY(WaitFor([&] { return ItemProperty("Status").toString() == "Active"; }));
  }
};

QTEST_GUILESS_MAIN(TestSniDesktop)
#include "test_sni_desktop.moc"
