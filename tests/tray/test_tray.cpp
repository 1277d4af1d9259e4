// The tray logic through a recording tray area: states, tips and their cuts,
// blinking, the click table, the mail program lookup; the start-up switch and
// the single-instance hand-over over a real local socket.

#include "alerts/MailClient.h"
#include "alerts/TrayLogic.h"
#include "platform/linux/LinuxTrayArea.h"
#include "support/RecordingTrayArea.h"
#include "ui/SingleInstance.h"
#include "ui/StartupArguments.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QPixmap>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// Records every request instead of acting on it, so a test can compare the requests in order.
// Start joins program and arguments with '|', which keeps argument boundaries visible, as in
// "prog|-compose|two words".
class TRecordingShell : public TShellOpener {
public:
  QStringList Opened;
  // Reports success for every target, so failures seen in the tests come from the mail lookup
  // itself.
  bool Open(const QString &target) override {
    Opened << target;
    return true;
  }
  bool Start(const QString &program, const QStringList &arguments,
             const QMap<QString, QString> &) override {
    Opened << (QStringList{program} + arguments).join(u'|');
    return true;
  }
};

// Hands back whatever command a test puts in Command, standing in for the registry's mailto
// handler.
class TFixedMailto : public TMailtoRegistry {
public:
  QString Command;
  QString MailtoCommand() const override { return Command; }
};

// Each colour yields a distinct pixmap and so a distinct cacheKey, which init maps to a readable
// icon name.
QIcon ColourIcon(Qt::GlobalColor colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

} // namespace

class TestTray : public QObject {
  Q_OBJECT

  TRecordingTrayArea FArea;
  // Rebuilt in init, so blinking phase and counters start fresh for every test function and every
  // data row.
  std::unique_ptr<TTrayLogic> FTray;

private slots:
  // QtTest calls this before each test function and each data row; assigning a new area empties
  // Calls, and the new logic is bound to that area.
  void init() {
    FArea = TRecordingTrayArea();
    FTray = std::make_unique<TTrayLogic>(FArea);
    FTray->TrayIconDefault = ColourIcon(Qt::gray);
    FTray->TrayIconNotification1 = ColourIcon(Qt::red);
    // The recorder writes these names instead of icon keys, so expected calls read "idle" or
    // "new".
    FArea.IconNames = {{FTray->TrayIconDefault.cacheKey(), QStringLiteral("idle")},
                       {FTray->TrayIconNotification1.cacheKey(), QStringLiteral("new")}};
    // Both handlers log into the same Calls list as the tray changes, so the tests can check their
    // relative order.
    FTray->OnStopSound = [this] { FArea.Calls << QStringLiteral("stop sound"); };
    FTray->OnOpenDefaultMailClient = [this] { FArea.Calls << QStringLiteral("mail program"); };
  }

  // The zero case expects "No new e-mails.", which differs from the "No new messages." tip used
  // when idle.
  void tips_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("tip");
    QTest::newRow("none") << 0 << "No new e-mails.";
    QTest::newRow("one") << 1 << "1 new e-mail.";
    QTest::newRow("twelve") << 12 << "12 new e-mails.";
  }
  void tips() {
    QFETCH(int, count);
    QFETCH(QString, tip);
    // AddIcon must come first; without it no tray area call exists for the timer step to modify.
    FTray->AddIcon();
    FTray->NewEmailCount = count;
    // A single step without StartTrayBlinking; the first step is expected to show the "new" icon.
    FTray->TimerTrayIconTimer();
    QCOMPARE(FArea.Calls.last(), "modify|new|" + tip);
  }

  // Limits pinned here: a copied tip keeps 63 UTF-16 units, a constant tip 64, a balloon title 62
  // and a balloon text 254.
  void cuts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString a70(70, QLatin1Char('a'));
    const QString a300(300, QLatin1Char('b'));
    const QString pair = QString::fromUtf8("\xF0\x9F\x93\xA7"); // one character, two units
    QTest::newRow("tip cut to 63") << "tip" << a70 << a70.left(63);
    QTest::newRow("tip of 63 kept") << "tip" << a70.left(63) << a70.left(63);
    // 62 units plus a two-unit pair make 64; a cut at 63 would split the pair, so the whole pair
    // goes and 62 remain.
    QTest::newRow("tip keeps no half pair") << "tip" << a70.left(62) + pair << a70.left(62);
    // MakeTrayTip is the constant-tip path, which allows one unit more than CopyTextToTip.
    QTest::newRow("constant tip up to 64") << "constant" << a70 << a70.left(64);
    QTest::newRow("title cut to 62") << "title" << a70 << a70.left(62);
    QTest::newRow("text cut to 254") << "text" << a300 << a300.left(254);
    QTest::newRow("text of 254 kept") << "text" << a300.left(254) << a300.left(254);
  }
  void cuts() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TTrayInfo info;
    InitTrayInfo(info, this, TrayCallbackMessage);
    if (kind == "tip" || kind == "constant") {
      SetTrayIcon(FArea, info, QIcon(), kind == "tip" ? CopyTextToTip(text) : MakeTrayTip(text),
                  taModify);
      QCOMPARE(info.szTip, expected);
      return;
    }
    // The field not under test gets a short value, so only one field can reach its limit.
    ShowTrayBalloon(FArea, info, kind == "title" ? text : QStringLiteral("T"),
                    kind == "text" ? text : QStringLiteral("x"), 1000);
    QCOMPARE(kind == "title" ? info.szInfoTitle : info.szInfo, expected);
    // The balloon leaves icon and tip alone and the flags as they were.
    QCOMPARE(info.uFlags, NIF_MESSAGE | NIF_ICON | NIF_TIP);
  }

  // Idle after start, blinking alternates every step with the count tip, a
  // stop goes back to idle and the phase carries over into the next run.
  void states() {
    FTray->AddIcon();
    QCOMPARE(FArea.Calls, QStringList{"add|idle|No new messages."});
    QCOMPARE(FTray->TrayIconInfo.uCallbackMessage, TrayCallbackMessage);
    // The blink step is 600 ms; blinkTimerRuns relies on this to fit two steps inside its timeout.
    QCOMPARE(FTray->TimerTrayIcon.interval(), 600);
    QVERIFY(!FTray->IsBlinking());

    FArea.Calls.clear();
    FTray->NewEmailCount = 2;
    FTray->StartTrayBlinking();
    QVERIFY(FTray->IsBlinking());
    // Three steps alternate new, idle, new, which leaves the notify phase on after an odd number
    // of steps.
    FTray->TimerTrayIconTimer();
    FTray->TimerTrayIconTimer();
    FTray->TimerTrayIconTimer();
    QCOMPARE(FArea.Calls, (QStringList{"modify|new|2 new e-mails.", "modify|idle|2 new e-mails.",
                                       "modify|new|2 new e-mails."}));
    QVERIFY(FTray->TrayIconNotifyOn);

    FArea.Calls.clear();
    FTray->TurnOffTrayBlinking();
    QVERIFY(!FTray->IsBlinking());
    QCOMPARE(FArea.Calls, QStringList{"modify|idle|No new messages."});
    QVERIFY(FTray->TrayIconNotifyOn); // kept across the stop

    FArea.Calls.clear();
    FTray->StartTrayBlinking();
    FTray->TimerTrayIconTimer(); // continues the alternation: idle first
    QCOMPARE(FArea.Calls, QStringList{"modify|idle|2 new e-mails."});

    FArea.Calls.clear();
    // The trailing CRLF is expected to be gone from the recorded text; 1000 is the balloon timeout
    // as recorded.
    FTray->ShowBalloon(QStringLiteral("Incoming e-mail!"), QStringLiteral("Anna: Hi\r\n"));
    QCOMPARE(FArea.Calls, QStringList{"balloon|Incoming e-mail!|Anna: Hi|1000"});
    QVERIFY(FTray->IsBlinking()); // a balloon does not change the state

    FArea.Calls.clear();
    FTray->RemoveIcon();
    // Removing the icon also ends blinking, checked just below.
    QCOMPARE(FArea.Calls, QStringList{"delete|idle|Quiting..."});
    QVERIFY(!FTray->IsBlinking());
  }

  // Runs the real timer rather than calling the step directly: it waits up to 3 s for the add plus
  // two modifies, about 1.2 s at 600 ms a step.
  void blinkTimerRuns() {
    FTray->AddIcon();
    FTray->NewEmailCount = 1;
    FTray->StartTrayBlinking();
    QTRY_COMPARE_WITH_TIMEOUT(FArea.Calls.size(), 3, 3000);
    // mid(1) skips the initial add so that only the timer-driven steps are compared.
    QCOMPARE(FArea.Calls.mid(1),
             (QStringList{"modify|new|1 new e-mail.", "modify|idle|1 new e-mail."}));
  }

  // Double click and balloon click both stop the sound and open the mail program, but they differ
  // in when the icon returns to idle.
  void callbacks_data() {
    QTest::addColumn<unsigned>("message");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("left button") << TrayCallbackMessage << int(teLeftButtonDown)
                                 << QStringList{"stop sound"};
    QTest::newRow("double click") << TrayCallbackMessage << int(teLeftDoubleClick)
                                  << QStringList{"stop sound", "mail program",
                                                 "modify|idle|No new messages."};
    QTest::newRow("right button") << TrayCallbackMessage << int(teRightButtonDown)
                                  << QStringList{"popup@40,50"};
    QTest::newRow("balloon click")
        << TrayCallbackMessage << int(teBalloonUserClick)
        << QStringList{"stop sound", "modify|idle|No new messages.", "mail program"};
    // A code missing from the click table records nothing and leaves blinking on.
    QTest::newRow("other code") << TrayCallbackMessage << 512 << QStringList{};
    // A message other than TrayCallbackMessage is ignored even when it carries a known code.
    QTest::newRow("other message") << 1136u << int(teLeftButtonDown) << QStringList{};
  }
  void callbacks() {
    QFETCH(unsigned, message);
    QFETCH(int, code);
    QFETCH(QStringList, calls);
    FTray->AddIcon();
    FTray->NewEmailCount = 3;
    FTray->StartTrayBlinking();
    // Cleared after the setup calls, so only the reaction to the callback is compared.
    FArea.Calls.clear();
    QVERIFY(FArea.Callback); // the icon reports to the logic
    FArea.Callback(message, code);
    QCOMPARE(FArea.Calls, calls);
    // Only a double click or a balloon click stops the blinking.
    QCOMPARE(FTray->IsBlinking(), !(message == TrayCallbackMessage &&
                                    (code == teLeftDoubleClick || code == teBalloonUserClick)));
  }

  // Every row follows one rule: the text from the second character up to the next double quote, or
  // empty when none follows; so "/usr/bin/mua \"%1\"" yields "usr/bin/mua ".
  void mailClientPath_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path");
    QTest::newRow("quoted with arguments") << "\"/usr/bin/mail client\" --compose %u"
                                           << "/usr/bin/mail client";
    QTest::newRow("quoted alone") << "\"/usr/bin/mua\""
                                  << "/usr/bin/mua";
    QTest::newRow("not quoted") << "/usr/bin/mua %u"
                                << "";
    QTest::newRow("not quoted, quoted argument") << "/usr/bin/mua \"%1\""
                                                 << "usr/bin/mua ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("one quote") << "\""
                               << "";
  }
  void mailClientPath() {
    QFETCH(QString, command);
    QFETCH(QString, path);
    QCOMPARE(MailClientPath(command), path);
  }

  // A real empty file is created so the program path exists; the assertions after the loop show
  // that only the first command reaches the shell.
  void openDefaultMailClient() {
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("mail program"));
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TRecordingShell shell;
    TFixedMailto mailto;
    // The whole command, each argument as the registry quoted it.
    mailto.Command = '"' + program + "\" -compose \"two words\" \"say \"\"\"hi\"\"\"\"";
    QVERIFY(OpenDefaultMailClient(mailto, shell));
    QCOMPARE(shell.Opened, QStringList{program + "|-compose|two words|say \"hi\""});
    // Each of these must fail without calling the shell: an unquoted path with an argument, a
    // quoted missing file, an empty command, and a quoted folder.
    for (const QString &command :
         {program + " %1", '"' + dir.filePath("gone") + '"', QString(), '"' + dir.path() + '"'}) {
      mailto.Command = command;
      QVERIFY2(!OpenDefaultMailClient(mailto, shell), qPrintable(command));
    }
    QCOMPARE(shell.Opened.size(), 1);
  }

  // Only the argument right after the program name counts, and it must match exactly in case;
  // further arguments after it are allowed.
  void startMinimized_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("minimized");
    QTest::newRow("switch") << QStringList{"vandrel", "-startminimized"} << true;
    QTest::newRow("no arguments") << QStringList{"vandrel"} << false;
    QTest::newRow("other case") << QStringList{"vandrel", "-StartMinimized"} << false;
    QTest::newRow("second argument") << QStringList{"vandrel", "-x", "-startminimized"} << false;
    QTest::newRow("with more after") << QStringList{"vandrel", "-startminimized", "x"} << true;
    QTest::newRow("longer") << QStringList{"vandrel", "-startminimized2"} << false;
  }
  void startMinimized() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, minimized);
    QCOMPARE(StartMinimized(arguments), minimized);
  }

  // A second start hands over to the first: it shows its window unless the
  // second asked to start minimized.
  void singleInstance_data() {
    QTest::addColumn<bool>("minimized");
    QTest::newRow("plain") << false;
    QTest::newRow("minimized") << true;
  }
  // The second Claim runs on its own thread because it waits for an answer that the first can only
  // send while the main thread's event loop runs inside QTRY_VERIFY.
  void singleInstance() {
    QFETCH(bool, minimized);
    QTemporaryDir dir;
    const QString name = TSingleInstance::ServerNameFor(dir.path());
    TSingleInstance first(name);
    QVERIFY(first.Claim(false));
    QSignalSpy shown(&first, &TSingleInstance::ShowRequested);
    bool secondRuns = true;
    // Atomic because the worker thread writes it while the main thread polls it.
    std::atomic<bool> done = false;
    std::thread second([&] {
      // Claim returns false for the second start, meaning that process should exit and leave the
      // work to the first.
      secondRuns = TSingleInstance(name).Claim(minimized);
      done = true;
    });
    // The first serves the socket while the second waits for its answer.
    QTRY_VERIFY(done);
    second.join();
    QVERIFY(!secondRuns);
    QCOMPARE(shown.size(), minimized ? 0 : 1);
  }

  // A leftover file at the socket name must not block the next start, nor stop it from answering a
  // later one.
  void singleInstanceAfterCrash() {
    QTemporaryDir dir;
    const QString name = TSingleInstance::ServerNameFor(dir.path());
    {
      // The inner scope closes the file before the first instance tries to claim the name.
      QFile stale(name); // a socket file nobody listens on
      QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    TSingleInstance first(name);
    QVERIFY(first.Claim(true));
    bool secondRuns = true;
    std::atomic<bool> done = false;
    std::thread second([&] {
      secondRuns = TSingleInstance(name).Claim(true);
      done = true;
    });
    QTRY_VERIFY(done);
    second.join();
    QVERIFY(!secondRuns);
  }

  // Balloon text is mail content: plain text for every target, one line per
  // message, whatever characters it holds.
  void balloonTextIsPlain_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << "Eve: <b>win</b> <a href=\"x\">now</a>\r\n"
                            << "Eve: <b>win</b> <a href=\"x\">now</a>";
    QTest::newRow("entities") << "Ann: fish &amp; chips & <3\r\nBob: a<b\r\n"
                              << "Ann: fish &amp; chips & <3\nBob: a<b";
    QTest::newRow("bare CR") << "Carl: Hello\rDan: Hi\r"
                             << "Carl: Hello\nDan: Hi";
  }
  // The expected texts show CRLF and bare CR both becoming \n, a trailing line break dropped, and
  // markup and entities kept exactly as written.
  void balloonTextIsPlain() {
    QFETCH(QString, text);
    FTray->ShowBalloon(QStringLiteral("Incoming e-mails!"), text);
    QCOMPARE(FArea.Calls.size(), 1);
    // section('|', 2, -2) keeps what lies between the second and the last '|', which drops
    // "balloon|title|" and "|1000".
    QTEST(FArea.Calls.first().section('|', 2, -2), "shown");
  }

  // On the X11 tray a press on the icon while a balloon shows also reports a
  // balloon click; only a click on the balloon itself may count as one.
  void pressOnIconIsNoBalloonClick() {
    // Uses the real Linux area and its QSystemTrayIcon child, so the signal handling under test is
    // the shipped code.
    TLinuxTrayArea area;
    QList<int> codes;
    area.SetCallback([&](unsigned, int code) { codes << code; });
    auto *icon = area.findChild<QSystemTrayIcon *>();
    QVERIFY(icon);
    emit icon->messageClicked(); // what a press on the icon sends first
    emit icon->activated(QSystemTrayIcon::Trigger);
    // qWait(0) processes pending events, so a queued balloon report from the earlier
    // messageClicked would show up here.
    QTest::qWait(0); // the queued report would run here
    QCOMPARE(codes, QList<int>{teLeftButtonDown});
    emit icon->messageClicked(); // a click on the balloon
    // QTRY because the balloon report is delivered through the event queue and not at once.
    QTRY_COMPARE(codes, (QList<int>{teLeftButtonDown, teBalloonUserClick}));
  }

  void activationCodes() {
    QCOMPARE(TLinuxTrayArea::EventCode(QSystemTrayIcon::Trigger), int(teLeftButtonDown));
    QCOMPARE(TLinuxTrayArea::EventCode(QSystemTrayIcon::DoubleClick), int(teLeftDoubleClick));
    // Status-notifier hosts report no double click: the middle button stands in.
    QCOMPARE(TLinuxTrayArea::EventCode(QSystemTrayIcon::MiddleClick), int(teLeftDoubleClick));
    QCOMPARE(TLinuxTrayArea::EventCode(QSystemTrayIcon::Context), int(teRightButtonDown));
    // An activation reason without a mapping yields -1, which the click table then ignores.
    QCOMPARE(TLinuxTrayArea::EventCode(QSystemTrayIcon::Unknown), -1);
  }

  // The socket lives in the user's private runtime folder, never in a
  // folder another user can write to; a failed listen is reported, and the
  // program runs all the same.
  void socketInThePrivateRuntimeFolder() {
    QTemporaryDir runtime;
    // Owner-only permissions make this folder a private runtime folder.
    QVERIFY(QFile::setPermissions(runtime.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // The variable is set only around ServerNameFor and restored right away, so the name depends
    // on its value at call time.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString name = TSingleInstance::ServerNameFor(QStringLiteral("/home/a/"));
    qputenv("XDG_RUNTIME_DIR", saved);
    // The socket has to sit directly inside the runtime folder.
    QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
    TSingleInstance first(name);
    QVERIFY(first.Claim(true));
    QCOMPARE(first.ListenError(), QString());
    QVERIFY(QFileInfo(name).exists());
  }

  void failedListenIsReported() {
    // The folder does not exist, so listening fails; Claim still returns true and only ListenError
    // carries the failure.
    TSingleInstance first(QStringLiteral("/nonexistent-folder/vandrel-test"));
    QVERIFY(first.Claim(true));
    QVERIFY(!first.ListenError().isEmpty());
  }

  void namesArePerFolder() {
    // Different folders must give different server names, so instances for separate folders do not
    // collide.
    QVERIFY(TSingleInstance::ServerNameFor(QStringLiteral("/a/")) !=
            TSingleInstance::ServerNameFor(QStringLiteral("/b/")));
  }
};

// QTEST_MAIN supplies main and the application object; the moc include is needed because a
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestTray)
#include "test_tray.moc"
