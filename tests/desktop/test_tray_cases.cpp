// One table of tray behaviours, run on both kinds of tray host under Xvfb
// with openbox: an X11 tray (trayer), driven with the mouse and keyboard,
// and a status-notifier host (xfce4-panel), driven over D-Bus as the panel
// drives it. The same command must have the same effect on both.

#include "DesktopMailSetup.h"
#include "SniHosts.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "storage/NotifyItems.h"
#include "support/DovecotServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QDBusArgument>
#include <QTemporaryDir>

namespace {

const QString User = QStringLiteral("cases1");
const QString Password = QStringLiteral("cases pass");
const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr QRgb Orange = qRgb(0xff, 0x5a, 0x1f); // only the new-mail picture has it
// Two blink periods: a blinking icon shows the new-mail picture within them.
constexpr int BlinkWindowMs = 2400;

} // namespace

class TestTrayCases : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FFolder;
  TDovecotServer FDovecot;
  TPanelBus FBus;
  std::unique_ptr<TDesktopSession> FDesktop;
  std::unique_ptr<TXfcePanel> FPanel;
  std::unique_ptr<QProcess> FProgram;
  QString FStarts;
  bool FSni = false;

  int MailProgramRuns() const { return int(QDir(FStarts).entryList(QDir::Files).size()); }
  QString ItemService() const {
    return QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(FProgram->processId());
  }

  bool IconShown() const {
    if (!FSni)
      return FDesktop->DockedIcon().has_value();
    for (const QString &item : FBus.RegisteredItems())
      if (item.startsWith(ItemService()))
        return true;
    return false;
  }

  // The new-mail picture on screen at some moment within two blink periods
  // (and, on the status-notifier host, the item in its attention state).
  bool Blinking() const {
    return WaitFor(
        [&] {
          if (FSni && FBus.Property(ItemService(), QStringLiteral("/StatusNotifierItem"),
                                    ItemInterface, QStringLiteral("Status"))
                              .toString() != QStringLiteral("NeedsAttention"))
            return false;
          const QImage screen = FDesktop->Grab();
          QRect area = FSni ? QRect(0, 0, screen.width(), TXfcePanel::Height) : QRect();
          if (!FSni) {
            const auto icon = FDesktop->DockedIcon();
            if (!icon)
              return false;
            area = icon->Geometry;
          }
          for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
              const QRgb p = screen.pixel(x, y);
              if (qAbs(qRed(p) - qRed(Orange)) < 24 && qAbs(qGreen(p) - qGreen(Orange)) < 24 &&
                  qAbs(qBlue(p) - qBlue(Orange)) < 24)
                return true;
            }
          return false;
        },
        BlinkWindowMs);
  }

  // A menu command: picked with the keyboard from the menu a right click
  // opens (a disabled entry is skipped), or clicked over D-Bus.
  bool Menu(const QString &label) {
    if (!FSni) {
      static const QHash<QString, int> downs{
          {"Check e-mails now", 1}, {"Show Window...", 2}, {"Quit", 3}};
      if (!FDesktop->OpenTrayMenu())
        return false;
      QStringList keys{"key"};
      for (int i = 0; i < downs.value(label); ++i)
        keys << "Down";
      FDesktop->Run(QStringLiteral("xdotool"), keys << "Return");
      return true;
    }
    FBus.Call(ItemService(), QStringLiteral("/MenuBar"), MenuInterface,
              QStringLiteral("AboutToShow"), {0});
    return FBus.ClickMenuEntry(ItemService(), label);
  }

  // A left or a double click on the icon; on the status-notifier host the
  // activations the panel sends for them (the middle click for the double).
  void Click(bool twice) {
    if (FSni) {
      FBus.Call(ItemService(), QStringLiteral("/StatusNotifierItem"), ItemInterface,
                twice ? QStringLiteral("SecondaryActivate") : QStringLiteral("Activate"), {0, 0});
      return;
    }
    const QPoint at = FDesktop->DockedIcon()->Geometry.center();
    QStringList command{"mousemove", QString::number(at.x()), QString::number(at.y()), "click"};
    if (twice)
      command << "--repeat"
              << "2"
              << "--delay"
              << "80";
    FDesktop->Run(QStringLiteral("xdotool"), command << "1");
  }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(TXfcePanel::WriteConfig(FHome->ConfigHome()));
    const TTestCertificates certs = MakeTestCa(FFolder.path());
    QVERIFY2(FDovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(FDovecot.ErrorString()));
    QVERIFY(FDovecot.AddUser(User, Password));
    // Every check finds this message again: each case can make the icon blink.
    QVERIFY(
        FDovecot.DeliverNew(User, "From: Ann <ann@x.org>\r\nSubject: Cases\r\n\r\nHi.\r\n").size());
    QVERIFY(StorePop3Account(FDovecot, QStringLiteral("Cases"), User, Password));
    StoreCatchAllItem(false);

    FStarts = InstallRecordingMailProgram(*FHome);
    QVERIFY(!FStarts.isEmpty());
    QVERIFY2(FBus.Start(FFolder.path()), "no private dbus-daemon");
  }

  void init() {
    FDesktop = std::make_unique<TDesktopSession>();
    FDesktop->BusAddress = FBus.Address();
    QVERIFY2(FDesktop->StartDisplay(), "Xvfb did not start");
    QVERIFY2(FDesktop->StartWindowManager(), "openbox did not start");
  }

  void cleanup() {
    if (FProgram)
      TDesktopSession::Stop(*FProgram);
    FProgram.reset();
    FPanel.reset();
    FDesktop.reset();
    QVERIFY(WaitFor([&] { return !FBus.HasName("org.kde.StatusNotifierWatcher"); }));
  }

  void cases_data() {
    QTest::addColumn<bool>("sni");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("blinkFirst");
    for (const bool sni : {false, true}) {
      const char *host = sni ? "status notifier" : "x11 tray";
      QTest::addRow("%s: menu Show Window...", host) << sni << "Show Window..." << false;
      QTest::addRow("%s: menu Check e-mails now", host) << sni << "Check e-mails now" << false;
      QTest::addRow("%s: left click", host) << sni << "left" << true;
      QTest::addRow("%s: double click", host) << sni << "double" << true;
      QTest::addRow("%s: menu Quit", host) << sni << "Quit" << false;
    }
  }
  void cases() {
    QFETCH(bool, sni);
    QFETCH(QString, command);
    QFETCH(bool, blinkFirst);
    FSni = sni;
    if (sni) {
      FPanel = std::make_unique<TXfcePanel>();
      QVERIFY(FPanel->Start(FDesktop->Environment()));
    } else {
      QVERIFY2(FDesktop->StartTrayer(), "trayer made no window");
    }
    FProgram = FDesktop->StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {"-startminimized"},
                                      FDesktop->Environment());
    QVERIFY(FProgram->waitForStarted());
    QVERIFY2(WaitFor([&] { return IconShown(); }), "no icon");
    QVERIFY(!Blinking());
    if (blinkFirst) {
      QVERIFY(Menu("Check e-mails now"));
      QVERIFY2(Blinking(), "a check with new mail did not make the icon blink");
    }
    const int runs = MailProgramRuns();

    if (command == "Show Window...") {
      QVERIFY(Menu(command));
      QVERIFY2(WaitFor([&] { return FDesktop->MainWindowShown(); }), "no window");
    } else if (command == "Check e-mails now") {
      QVERIFY(Menu(command));
      QVERIFY2(Blinking(), "the check found no mail");
    } else if (command == "left") {
      // Stops the sound only: the icon blinks on, no mail program.
      Click(false);
      QVERIFY(!WaitFor([&] { return MailProgramRuns() > runs; }, 1500));
      QVERIFY(Blinking());
    } else if (command == "double") {
      Click(true);
      QVERIFY2(WaitFor([&] { return MailProgramRuns() == runs + 1; }), "no mail program");
      QVERIFY2(WaitFor([&] { return !Blinking(); }), "still blinking");
    } else if (command == "Quit") {
      QVERIFY(Menu(command));
      QVERIFY2(FProgram->waitForFinished(DesktopWaitMs), "Quit did not end the program");
      QCOMPARE(FProgram->exitCode(), 0);
    }
    // On a mismatch, the program's windows as the X server has them, so that
    // a rare failure says what it saw.
    const bool shown = FDesktop->MainWindowShown();
    QString windows;
    if (shown != (command == "Show Window..."))
      for (const TWindow &window : FDesktop->ProgramWindows())
        windows += QStringLiteral(" [%1x%2 at %3,%4 %5]")
                       .arg(window.Geometry.width())
                       .arg(window.Geometry.height())
                       .arg(window.Geometry.x())
                       .arg(window.Geometry.y())
                       .arg(window.Mapped ? "mapped" : "unmapped");
    QVERIFY2(shown == (command == "Show Window..."), qPrintable(windows));
  }
};

QTEST_GUILESS_MAIN(TestTrayCases)
#include "test_tray_cases.moc"
