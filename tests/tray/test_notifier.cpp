// Desktop notifications against a notification service of our own on a
// private session bus: what the service renders decides the body and the
// actions, one notification replaces the previous, the answers reach the tray
// logic (only those to our own notification), and without a service the
// tray's own balloon shows the text.

#include "alerts/TrayLogic.h"
#include "platform/linux/LinuxDesktopNotifier.h"
#include "support/NotificationService.h"
#include "support/RecordingTrayArea.h"

#include <QtTest>

class TestNotifier : public QObject {
  Q_OBJECT

  TNotificationService FService;
  std::unique_ptr<TLinuxDesktopNotifier> FNotifier;
  TRecordingTrayArea FArea;
  std::unique_ptr<TTrayLogic> FTray;
  QStringList FLog;

  // Shows a balloon and waits until the service has it and the program knows
  // its id from the reply (or the fallback ran): actions name that id.
  bool Show(const QString &title, const QString &text) {
    const qsizetype notices = FService.Notices.size();
    const qsizetype calls = FArea.Calls.size();
    FTray->ShowBalloon(title, text);
    return QTest::qWaitFor(
        [&] {
          return (FService.Notices.size() > notices &&
                  FNotifier->LastId() == FService.Notices.last().Id) ||
                 FArea.Calls.size() > calls;
        },
        20000);
  }

private slots:
  void initTestCase() {
    QVERIFY2(FService.StartBus(), "no private dbus-daemon");
    QVERIFY(FService.Register());
  }

  void init() {
    FService.Capabilities = {"body", "actions"};
    FService.Notices.clear();
    FLog.clear();
    FArea = TRecordingTrayArea();
    FNotifier = std::make_unique<TLinuxDesktopNotifier>(FService.Bus());
    FTray = std::make_unique<TTrayLogic>(FArea, FNotifier.get());
    FTray->OnStopSound = [this] { FLog << "stop sound"; };
    FTray->OnOpenDefaultMailClient = [this] { FLog << "mail program"; };
    FTray->AddIcon();
    FTray->StartTrayBlinking();
    FArea.Calls.clear();
  }

  // Mail texts show as written: plain where the service renders plain text,
  // escaped where it reads markup; one line per message, none at the end.
  void bodyFollowsCapabilities_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("actions");
    const QStringList named{"default",           "Open",       "open-mail-program",
                            "Open mail program", "stop-sound", "Stop sound"};
    QTest::newRow("plain service")
        << QStringList{"body", "actions"} << "Anna Smith: <b>Quarterly</b> & more\r\nBob: Hi\r\n"
        << "Anna Smith: <b>Quarterly</b> & more\nBob: Hi" << named;
    QTest::newRow("markup service")
        << QStringList{"body", "body-markup", "actions"} << "Eve: <a href=\"x\">win</a> &amp;\r\n"
        << "Eve: &lt;a href=&quot;x&quot;&gt;win&lt;/a&gt; &amp;amp;" << named;
    QTest::newRow("no actions") << QStringList{"body"} << "Carl: Hello\r\n"
                                << "Carl: Hello" << QStringList{};
  }
  void bodyFollowsCapabilities() {
    QFETCH(QStringList, capabilities);
    QFETCH(QString, text);
    FService.Capabilities = capabilities;
    QVERIFY(Show("Incoming e-mails!", text));
    QCOMPARE(FService.Notices.size(), 1);
    const TNotificationService::TNotice notice = FService.Notices.first();
    QCOMPARE(notice.Summary, QString("Incoming e-mails!"));
    QTEST(notice.Body, "body");
    QTEST(notice.Actions, "actions");
    QCOMPARE(notice.AppName, QString("Vandrel"));
    QVERIFY(FArea.Calls.isEmpty()); // no second balloon from the tray
  }

  void replacesThePrevious() {
    QVERIFY(Show("Incoming e-mail!", "Anna: One\r\n"));
    QVERIFY(Show("Incoming e-mail!", "Bob: Two\r\n"));
    QCOMPARE(FService.Notices.size(), 2);
    QCOMPARE(FService.Notices[0].ReplacesId, 0u);
    QCOMPARE(FService.Notices[1].ReplacesId, FService.Notices[0].Id);
    QCOMPARE(FService.Notices[1].Id, FService.Notices[0].Id);
    // Once the user closed it, the next one starts afresh.
    QCOMPARE(FNotifier->LastId(), FService.Notices[1].Id);
    FService.Close(FService.Notices[1].Id, 2);
    QTRY_COMPARE_WITH_TIMEOUT(FNotifier->LastId(), 0u, 20000);
    QVERIFY(Show("Incoming e-mail!", "Carl: Three\r\n"));
    QCOMPARE(FService.Notices.last().ReplacesId, 0u);
  }

  // The click does what a balloon click does; each named action its part.
  void actions_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<bool>("blinking");
    QTest::newRow("click") << "default" << QStringList{"stop sound", "mail program"} << false;
    QTest::newRow("open mail program")
        << "open-mail-program" << QStringList{"mail program"} << false;
    QTest::newRow("stop sound") << "stop-sound" << QStringList{"stop sound"} << true;
    QTest::newRow("unknown key") << "other" << QStringList{} << true;
  }
  void actions() {
    QFETCH(QString, key);
    QFETCH(QStringList, log);
    QVERIFY(Show("Incoming e-mail!", "Anna: One\r\n"));
    const uint id = FService.Notices.first().Id;
    // Another program's notification first: not ours to answer.
    FService.InvokeAction(id + 100, "default");
    FService.InvokeAction(id, key);
    // The bus keeps the order: once this marker arrived, so did the rest.
    FService.InvokeAction(id, "stop-sound");
    QTRY_VERIFY_WITH_TIMEOUT(!FLog.isEmpty() && FLog.size() >= log.size() + 1, 20000);
    QCOMPARE(FLog, log + QStringList{"stop sound"});
    QTEST(FTray->IsBlinking(), "blinking");
  }

  // No notification service: the tray's own balloon, plain text.
  void fallsBackToTheTray() {
    FService.Release();
    QVERIFY(Show("Incoming e-mail!", "Anna: <i>One</i>\r\nBob: Two\r\n"));
    QVERIFY(FService.Register());
    QCOMPARE(FService.Notices.size(), 0);
    QCOMPARE(FArea.Calls, QStringList{"balloon|Incoming e-mail!|Anna: <i>One</i>\nBob: Two|1000"});
  }
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "test_notifier.moc"
