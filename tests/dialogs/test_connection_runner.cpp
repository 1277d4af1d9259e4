// The connection test of the account dialogs runs on a worker its runner
// owns: cancelled, it is joined at once; an ended run never reaches a later
// one; and a program ended while a test waits on a silent server exits at
// once and cleanly (the sanitizer builds run this too).

#include "mail/monitor/QueryEmails.h"
#include "support/ScriptedServer.h"
#include "support/TempHome.h"
#include "ui/ConnectionTestRunner.h"
#include "ui/SMTPAccountSettings.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>
#include <cstdio>

namespace {

const char ChildPortVariable[] = "VANDREL_TEST_CHILD_PORT";

TAccountItemData SmtpAccount(int port) {
  TAccountItemData account;
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = port;
  account.Security = asNone;
  account.ServerType = asSMTP;
  return account;
}

TConnectionTestRunner::TTest SmtpTest() {
  return [](TCheckContext &context, const TAccountItemData &account, QString &) {
    return TestSMTPConnection(context, account);
  };
}

// The threads of this process, from the kernel's list.
int ThreadCount() {
  return int(
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The program the parent ends: an outgoing-account dialog whose connection
// test waits on a silent server; when the parent says so (a line on stdin),
// main returns with the dialog still open and the test still running.
int ChildMain(int argc, char **argv) {
  QApplication app(argc, argv);
  TFormEditSMTPAccount dialog(nullptr);
  TAccountItemData record;
  dialog.AccountItemData = &record;
  dialog.show();
  dialog.EditHost->setText(QStringLiteral("127.0.0.1"));
  dialog.SpinEditPort->setValue(qEnvironmentVariableIntValue(ChildPortVariable));
  dialog.ComboBoxSecurity->setCurrentIndex(asNone);
  dialog.Button3->click();
  if (!dialog.Testing())
    return 2;
  std::puts("testing");
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin))
    return 3;
  return 0;
}

} // namespace

class TestConnectionRunner : public QObject {
  Q_OBJECT

private slots:
  // A test against a silent server is cancelled: the worker is joined
  // before Cancel returns, and no end is announced. The next test runs and
  // announces its own end only.
  void cancelJoinsAndNextRunStandsAlone() {
    TScriptedServer silent(TScript().Hold());
    TScriptedServer good(TScript()
                             .Send({"220 hi"})
                             .ExpectMatch("EHLO \\S+", {"250 hi"})
                             .Expect("QUIT", {"221 bye"}));
    TConnectionTestRunner runner;
    QSignalSpy ended(&runner, &TConnectionTestRunner::Ended);
    const int threadsBefore = ThreadCount();
    QVERIFY(runner.Start(TMailSettings(), SmtpAccount(silent.Port()), SmtpTest()));
    QVERIFY(runner.Running());
    QVERIFY(!runner.Start(TMailSettings(), SmtpAccount(good.Port()), SmtpTest()));
    QTRY_COMPARE(silent.Connections(), 1);
    QElapsedTimer timer;
    timer.start();
    runner.Cancel();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!runner.Running());
    QVERIFY(ThreadCount() <= threadsBefore); // the worker is gone
    QVERIFY(silent.WaitFinished(1000));      // the client went away

    QVERIFY(runner.Start(TMailSettings(), SmtpAccount(good.Port()), SmtpTest()));
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().at(0).toBool(), true);
    QVERIFY(!runner.Running());
    QCoreApplication::processEvents();
    QCOMPARE(ended.size(), 1);
    QVERIFY2(good.Errors().isEmpty(), qPrintable(good.Errors().join('\n')));
  }

  // The program ends while its dialog's test waits: it exits at once, with
  // code 0 and no sanitizer report, and the server sees the client go.
  void programEndsDuringTest() {
    TScriptedServer silent(TScript().Hold());
    TTempHome home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildPortVariable, QString::number(silent.Port()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 20000);
    QCOMPARE(child.readLine().trimmed(), QByteArray("testing"));
    QTRY_COMPARE_WITH_TIMEOUT(silent.Connections(), 1, 10000);
    QElapsedTimer timer;
    timer.start();
    child.write("end\n");
    QVERIFY(child.waitForFinished(10000));
    const qint64 endMs = timer.elapsed();
    const QByteArray errors = child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             errors.constData());
    QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error"),
             errors.constData());
    QVERIFY2(endMs < 1000, qPrintable(QString::number(endMs)));
    QVERIFY(silent.WaitFinished(1000));
  }
};

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsSet(ChildPortVariable))
    return ChildMain(argc, argv);
  QApplication app(argc, argv);
  TestConnectionRunner test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_connection_runner.moc"
