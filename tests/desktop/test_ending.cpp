// The tray program ended from outside: SIGTERM (and the end of a session,
// which goes the same way) ends it at once as "Quit" does, without saving
// the settings, where the default action would kill it.

#include "OffscreenProgram.h"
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
      QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
      if (!status.open(QIODevice::ReadOnly))
        return false;
      for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
          return ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(catchesTerm(), 10000);
    QElapsedTimer timer;
    timer.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(2000));
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), written); // "Quit" does not save
  }
};

QTEST_GUILESS_MAIN(TestEnding)
#include "test_ending.moc"
