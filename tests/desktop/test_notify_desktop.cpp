// The tray program's notifications on a desktop: Xvfb with a window manager
// (openbox) and a tray host (trayer), a notification service of our own on a
// private session bus, a real mail server (Dovecot) with new mail, and a
// recording script registered as the mailto handler. A check started from the
// tray menu sends one plain-text notification; the next one replaces it; its
// click and its "Open mail program" start the mail program, with the user's
// environment. Without a notification service the tray's own balloon shows
// the text; a press on the icon is no click on it, a click on it is.

#include "DesktopMailSetup.h"
#include "NotifyingDesktop.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "storage/NotifyItems.h"
#include "support/DovecotServer.h"
#include "support/NotificationService.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QTemporaryDir>

namespace {

const QString Password = QStringLiteral("desktop pass");
const QString User = QStringLiteral("desk1");

QByteArray Message(const QByteArray &from, const QByteArray &subject) {
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n";
}

} // namespace

class TestNotifyDesktop : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FCaFolder;
  TDovecotServer FDovecot;
  TNotificationService FService;
  TDesktopSession FDesktop;
  std::unique_ptr<QProcess> FProgram;
  QString FStarts; // the mail program's runs leave their environment here
  QString FShots = QStringLiteral(VANDREL_BINARY_DIR "/screenshots");

  QStringList MailProgramRuns() const { return QDir(FStarts).entryList(QDir::Files, QDir::Name); }

  // "Check e-mails now", the first entry of the tray menu.
  bool CheckNow() {
    if (!FDesktop.OpenTrayMenu())
      return false;
    FDesktop.Run(QStringLiteral("xdotool"), {"key", "Down", "Return"});
    return true;
  }

  // The tray's own balloon: a small top-level window of the program that is
  // neither the icon nor the menu (the menu is closed by then).
  std::optional<TWindow> Balloon() const {
    for (const TWindow &window : FDesktop.ProgramWindows())
      if (window.Mapped && window.Parent == FDesktop.Root() && window.Geometry.width() >= 100 &&
          window.Geometry.width() < 1000)
        return window;
    return std::nullopt;
  }

  void Click(const QPoint &at) {
    FDesktop.Run(QStringLiteral("xdotool"),
                 {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
  }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QDir().mkpath(FShots);
    const TTestCertificates certs = MakeTestCa(FCaFolder.path());
    QVERIFY2(FDovecot.Start(certs.ServerCert, certs.ServerKey), qPrintable(FDovecot.ErrorString()));
    QVERIFY(FDovecot.AddUser(User, Password));

    // One account on the plain POP3 port, one item that shows a balloon.
    QVERIFY(StorePop3Account(FDovecot, QStringLiteral("Desk"), User, Password));
    StoreCatchAllItem(true);

    // The mail program: a script that records its environment.
    FStarts = InstallRecordingMailProgram(*FHome);
    QVERIFY(!FStarts.isEmpty());

    const QString missing = StartNotifyingDesktop(FDesktop, FService);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));

    QProcessEnvironment env = FDesktop.Environment();
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP")); // the generic mailto lookup
    FProgram = FDesktop.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {"-startminimized"}, env);
    QVERIFY(FProgram->waitForStarted());
    QVERIFY2(WaitFor([&] { return FDesktop.DockedIcon().has_value(); }), "the icon did not dock");
  }

  void cleanupTestCase() {
    if (FProgram)
      TDesktopSession::Stop(*FProgram);
  }

  void notificationAndItsActions() {
    QVERIFY(
        FDovecot
            .DeliverNew(User, Message("Anna Smith <anna@x.org>", "Quarterly <b>report</b> & more"))
            .size());
    QVERIFY(CheckNow());
    QVERIFY2(WaitFor([&] { return FService.Notices.size() == 1; }), "no notification");
    const TNotificationService::TNotice first = FService.Notices.first();
    QCOMPARE(first.Summary, QString("Incoming e-mail!"));
    QCOMPARE(first.Body, QString("Anna Smith: Quarterly <b>report</b> & more"));
    QCOMPARE(first.Actions, (QStringList{"default", "Open", "open-mail-program",
                                         "Open mail program", "stop-sound", "Stop sound"}));

    // The click starts the mail program, without the program's own switches.
    FService.InvokeAction(first.Id, "default");
    QVERIFY2(WaitFor([&] { return MailProgramRuns().size() == 1; }), "no mail program");
    QFile run(FStarts + QLatin1Char('/') + MailProgramRuns().first());
    QVERIFY(WaitFor([&] { return run.size() > 0; }));
    QVERIFY(run.open(QIODevice::ReadOnly));
    const QByteArray environment = run.readAll();
    QVERIFY(environment.contains("HOME="));
    QVERIFY(!environment.contains("QT_ENABLE_HIGHDPI_SCALING"));

    // The next check's notification replaces this one.
    QVERIFY(CheckNow());
    QVERIFY2(WaitFor([&] { return FService.Notices.size() == 2; }), "no second notification");
    QCOMPARE(FService.Notices[1].ReplacesId, first.Id);
    FService.InvokeAction(FService.Notices[1].Id, "open-mail-program");
    QVERIFY2(WaitFor([&] { return MailProgramRuns().size() == 2; }), "no mail program");
    QVERIFY(FProgram->state() == QProcess::Running);
  }

  void trayBalloonWithoutService() {
    FService.Release();
    const qsizetype runs = MailProgramRuns().size();
    const qsizetype notices = FService.Notices.size();
    QVERIFY(CheckNow());
    std::optional<TWindow> balloon;
    QVERIFY2(WaitFor([&] { return (balloon = Balloon()).has_value(); }), "no balloon");
    FDesktop.Screenshot(FShots + QStringLiteral("/tray-balloon.png"));
    QCOMPARE(FService.Notices.size(), notices);

    // A press on the icon hides the balloon but is no click on it.
    Click(FDesktop.DockedIcon()->Geometry.center());
    QVERIFY(WaitFor([&] { return !Balloon().has_value(); }));
    QVERIFY(!WaitFor([&] { return MailProgramRuns().size() > runs; }, 3000));

    QVERIFY(CheckNow());
    QVERIFY2(WaitFor([&] { return (balloon = Balloon()).has_value(); }), "no balloon");
    Click(balloon->Geometry.center());
    QVERIFY2(WaitFor([&] { return MailProgramRuns().size() == runs + 1; }),
             "a click on the balloon started no mail program");
    QVERIFY(FService.Register());
  }
};

QTEST_GUILESS_MAIN(TestNotifyDesktop)
#include "test_notify_desktop.moc"
