// The tray program ended from outside: SIGTERM (and the end of a session,
// which goes the same way) ends it at once as "Quit" does, without saving
// the settings, where the default action would kill it.

#include "OffscreenProgram.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "support/ScriptedServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>

class TestEnding : public QObject {
  Q_OBJECT

private slots:
  void sigtermEndsLikeQuit() {
    TTempHome home;
    QVERIFY(home.IsValid());
    QVERIFY(QDir().mkpath(home.SettingsFolder()));
    const QString settings = home.SettingsFolder() + QStringLiteral("vandrel.ini");
    // The CRLF line ends matter: the check at the end compares bytes, so any rewrite of the file
    // fails it, even one that keeps the same values.
    const QByteArray written = "[Window]\r\nNo splash screen=1\r\n[Settings]\r\n"
                               "Scan interval minutes=7\r\n";
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(written);
    file.close();

    QProcess program;
    QProcessEnvironment env = OffscreenEnvironment(home);
    QVERIFY(!env.isEmpty());
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(VANDREL_TRAY_BINARY), {QStringLiteral("-startminimized")});
    QVERIFY(program.waitForStarted());
    // Ready once it catches SIGTERM (bit 15 of the caught-signal mask).
    const auto catchesTerm = [&] {
      // While the process is gone or its status can't be read, this answers false, so the wait
      // below keeps polling until its 10 s run out.
      QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
      if (!status.open(QIODevice::ReadOnly))
        return false;
      for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
          return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
      return false;
    };
    // A signal sent before the handler is in place would take the default action and kill the
    // program, which the NormalExit check below would catch.
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerm(), 10000);
    // The clock starts just before the signal, so the one-second limit times the program's own
    // ending; the 2000 ms wait only bounds how long the test blocks.
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(2000));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // The same QFile is opened again, this time to read, after the program has ended.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), written); // "Quit" does not save
  }

  // An account with push on gets its IDLE connection as the program starts
  // (the timer's first check is minutes away), and SIGTERM still ends the
  // program within the second, that connection included.
  void pushConnectionEndsWithProgram() {
    TTempHome home;
    QVERIFY(home.IsValid());
    QVERIFY(QDir().mkpath(home.SettingsFolder()));
    QFile settings(home.SettingsFolder() + QStringLiteral("vandrel.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Window]\r\nNo splash screen=1\r\n");
    settings.close();
    // The script answers one login through to IDLE, then holds the connection open, so only the
    // program can end it.
    TScriptedServer server(
        TScript()
            .Send({"* OK IMAP4rev1 ready"})
            .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1 IDLE", "$TAG OK done"})
            .ExpectMatch("A\\d+ LOGIN \"me\" \"secret\"", {"$TAG OK logged in"})
            .ExpectMatch("A\\d+ SELECT \"INBOX\"", {"* 0 EXISTS", "$TAG OK [READ-WRITE] done"})
            .ExpectMatch("A\\d+ IDLE", {"+ idling"})
            .Hold());
    // A plain, unencrypted account on the scripted server's port with push on, stored before the
    // program starts.
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = QStringLiteral("Pushed");
    account.HostName = QStringLiteral("127.0.0.1");
    account.Port = server.Port();
    account.Security = asNone;
    account.ServerType = asIMAP;
    account.LoginName = QStringLiteral("me");
    account.Password = QStringLiteral("secret");
    account.ImapIdle = true;
    AddAccountItem(account);

    QProcess program;
    QProcessEnvironment env = OffscreenEnvironment(home);
    QVERIFY(!env.isEmpty());
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(VANDREL_TRAY_BINARY), {QStringLiteral("-startminimized")});
    QVERIFY(program.waitForStarted());
    // Ready once the last line the server got is the IDLE command, which comes after LOGIN and
    // SELECT have been answered.
    const auto idling = [&] {
      const QByteArrayList received = server.Received();
      return !received.isEmpty() && received.last().endsWith(" IDLE");
    };
    QTRY_VERIFY_WITH_TIMEOUT(idling(), 15000);
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(2000));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(server.WaitFinished(2000)); // the connection was closed
    // A single connection shows that the program did not connect again while it was ending.
    QCOMPARE(server.Connections(), 1);
    QVERIFY2(server.Errors().isEmpty(), qPrintable(server.Errors().join('\n')));
  }
};

QTEST_GUILESS_MAIN(TestEnding)
#include "test_ending.moc"
