// The tray program on a desktop (Xvfb, openbox, trayer) while a check waits
// on a server that takes the connection and never answers: a second start
// still shows the window at once, the tray menu still opens, and "Quit" ends
// the program quickly without saving the window and interval settings.

#include "DesktopSession.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "storage/NotifyItems.h"
#include "support/ScriptedServer.h"
#include "support/TempHome.h"

#include <QElapsedTimer>

namespace {

// The goals: the window within 1 s of a second start, the end within 2 s of "Quit".
constexpr qint64 ShowLimitMs = 1000;
constexpr qint64 QuitLimitMs = 2000;

} // namespace

class TestStalledCheck : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  TDesktopSession FDesktop;

  QString IniFile() const { return FHome->SettingsFolder() + QStringLiteral("vandrel.ini"); }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    QVERIFY2(FDesktop.StartDisplay(), "Xvfb did not start");
    QVERIFY2(FDesktop.StartWindowManager(), "openbox did not start");
    QVERIFY2(FDesktop.StartTrayer(), "trayer made no window");
  }

  void stalledCheckKeepsProgramResponsive() {
    TScriptedServer silent(TScript().Hold());

    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = QStringLiteral("Silent");
    account.Active = true;
    account.HostName = QStringLiteral("127.0.0.1");
    account.ServerType = asIMAP;
    account.Port = silent.Port();
    account.Security = asNone;
    account.LoginName = QStringLiteral("user");
    account.Password = QStringLiteral("secret");
    QVERIFY(QDir().mkpath(GetAccountItemsFolder()));
    QVERIFY(QDir().mkpath(GetNotificationItemsFolder()));
    AddAccountItem(account);
    auto item = TNotifyItemData::Create();
    item->ItemName = QStringLiteral("All");
    item->AccountGUID = EmptyGUID;
    AddNotificationItem(*item);

    // A long interval keeps timer checks out; the file is what must stay as it is.
    QVERIFY(QDir().mkpath(FHome->SettingsFolder()));
    QFile ini(IniFile());
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Settings]\nScan interval minutes=60\nScan interval seconds=0\n");
    ini.close();
    const QByteArray iniBefore = [&] {
      QFile f(IniFile());
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QDateTime iniTimeBefore = QFileInfo(IniFile()).lastModified();

    const QProcessEnvironment env = FDesktop.Environment();
    auto program = FDesktop.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY),
                                         {QStringLiteral("-startminimized")}, env);
    QVERIFY(program->waitForStarted());
    QVERIFY2(WaitFor([&] { return FDesktop.DockedIcon().has_value(); }), "the icon did not dock");
    QCOMPARE(silent.Connections(), 0);

    // "Check e-mails now", the first entry of the tray menu.
    QVERIFY2(FDesktop.OpenTrayMenu(), "no tray menu");
    FDesktop.Run(QStringLiteral("xdotool"), {"key", "Down", "Return"});
    QVERIFY2(WaitFor([&] { return silent.Connections() == 1; }), "the check did not connect");

    // A second start hands over to the waiting program.
    QVERIFY(!FDesktop.MainWindowShown());
    QElapsedTimer shown;
    shown.start();
    auto second = FDesktop.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), {}, env);
    const bool windowShown = WaitFor([&] { return FDesktop.MainWindowShown(); });
    const qint64 showMs = shown.elapsed();
    qInfo("window shown %lld ms after the second start", showMs);
    QVERIFY2(windowShown, "the waiting program did not show its window");
    QVERIFY2(showMs <= ShowLimitMs, qPrintable(QStringLiteral("%1 ms").arg(showMs)));
    // Its end may already have been seen while waiting: ask the state, not waitForFinished().
    QVERIFY2(WaitFor([&] { return second->state() == QProcess::NotRunning; }),
             "the second start did not end");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    QVERIFY2(FDesktop.OpenTrayMenu(), "the tray menu did not open while the check waits");
    FDesktop.Run(QStringLiteral("xdotool"), {"key", "Escape"});
    QVERIFY2(WaitFor([&] { return !FDesktop.TrayMenu().has_value(); }), "the tray menu did not close");

    // Still the same check, still waiting: the server heard nothing and kept the line.
    QVERIFY2(!silent.WaitFinished(0), "the check ended before the program was asked to quit");
    QCOMPARE(silent.Connections(), 1);
    QVERIFY(silent.Received().isEmpty());

    // "Quit" is the last entry: Up from no entry reaches it.
    QVERIFY2(FDesktop.OpenTrayMenu(), "no tray menu for Quit");
    QElapsedTimer quit;
    quit.start();
    FDesktop.Run(QStringLiteral("xdotool"), {"key", "Up", "Return"});
    const bool ended = WaitFor([&] { return program->state() == QProcess::NotRunning; });
    const qint64 quitMs = quit.elapsed();
    qInfo("program ended %lld ms after Quit", quitMs);
    QVERIFY2(ended, "Quit did not end the program");
    QVERIFY2(quitMs <= QuitLimitMs, qPrintable(QStringLiteral("%1 ms").arg(quitMs)));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QVERIFY2(silent.WaitFinished(DesktopWaitMs), "the connection stayed open after the end");

    // Quit ends without saving: no window keys, no new interval.
    QFile after(IniFile());
    QVERIFY(after.open(QIODevice::ReadOnly));
    const QByteArray iniAfter = after.readAll();
    QCOMPARE(iniAfter, iniBefore);
    QVERIFY(!iniAfter.contains("[Window]"));
    QCOMPARE(QFileInfo(IniFile()).lastModified(), iniTimeBefore);
  }
};

QTEST_GUILESS_MAIN(TestStalledCheck)
#include "test_stalled_check.moc"
