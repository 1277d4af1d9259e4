/*
 * Tests TLinuxShellOpener and RunCommand by putting a fake xdg-open first on PATH and fake
 * programs in a work folder that is also made the current directory. Each fake is a shell script
 * that writes what it received, one item per line, to a .tmp file and then renames it, so a test
 * can poll for the final file and read it whole. The tests check that targets reach the opener as
 * one argument, that option-like names get a ./ prefix, and that executables start without
 * arguments. They also check that notification commands either run their program with the message
 * in VANDREL_ environment variables or go whole to the opener.
 */
#include "mail/monitor/CheckCycle.h"
#include "platform/linux/LinuxShellOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The desktop opener is replaced by a script earlier in PATH that records the
// arguments it was started with, one per line.
class TestShell : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void cleanupTestCase();
  void passesTargetAsOneSafeArgument_data();
  void passesTargetAsOneSafeArgument();
  void startsExecutableWithoutArguments();
  void runsCommand_data();
  void runsCommand();

private:
  // Path of a record file in the temporary folder.
  QString Recorded(const QString &name) const { return FDir.filePath(name); }
  void WriteScript(const QString &path, const QByteArray &body);

  QTemporaryDir FDir;
  QByteArray FOldPath;
  QString FOldCurrent;
};

void TestShell::WriteScript(const QString &path, const QByteArray &body) {
  QFile script(path);
  QVERIFY(script.open(QIODevice::WriteOnly));
  // The #!/bin/sh line is prepended, and the owner execute bit lets the opener start the file
  // directly.
  script.write("#!/bin/sh\n" + body);
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestShell::initTestCase() {
  QVERIFY(FDir.isValid());
  QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("bin")));
  QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("work")));
  // The fake xdg-open prints each argument on its own line, so a target split into words would
  // show up as several lines.
  const QByteArray args = QFile::encodeName(Recorded(QStringLiteral("args")));
  WriteScript(FDir.filePath(QStringLiteral("bin/xdg-open")), "printf '%s\\n' \"$@\" > '" + args +
                                                                 ".tmp' && mv '" + args +
                                                                 ".tmp' '" + args + "'\n");
  FOldPath = qgetenv("PATH");
  // bin goes before the old PATH so the fake xdg-open and onpath are found first; cleanupTestCase
  // puts the old value back.
  qputenv("PATH", QFile::encodeName(FDir.filePath(QStringLiteral("bin"))) + ':' + FOldPath);
  FOldCurrent = QDir::currentPath();
  // Relative targets such as notes.txt and -tool resolve against work.
  QVERIFY(QDir::setCurrent(FDir.filePath(QStringLiteral("work"))));
}

void TestShell::cleanupTestCase() {
  qputenv("PATH", FOldPath);
  QDir::setCurrent(FOldCurrent);
}

void TestShell::passesTargetAsOneSafeArgument_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("argument");
  // Targets pass unchanged, blanks and semicolons included; one starting with - gets ./ in front
  // so the opener cannot read it as an option.
  QTest::newRow("web address") << "https://example.org/a b?c=d;e"
                               << "https://example.org/a b?c=d;e";
  QTest::newRow("mailto") << "mailto:jo@example.org"
                          << "mailto:jo@example.org";
  QTest::newRow("absolute path") << "/tmp/report 1.pdf"
                                 << "/tmp/report 1.pdf";
  QTest::newRow("relative path") << "notes.txt"
                                 << "notes.txt";
  QTest::newRow("option-like name") << "--manual"
                                    << "./--manual";
  QTest::newRow("option-like path") << "-x/../report.pdf"
                                    << "./-x/../report.pdf";
}

void TestShell::passesTargetAsOneSafeArgument() {
  QFETCH(QString, target);
  QFETCH(QString, argument);
  const QString args = Recorded(QStringLiteral("args"));
  // Output left over from an earlier row is removed, so the wait below sees only this run's file.
  QFile::remove(args);
  TLinuxShellOpener opener;
  QVERIFY(opener.Open(target));
  // The file can appear after Open returns, so this polls.
  QTRY_VERIFY(QFile::exists(args));
  QFile file(args);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(file.readAll()), argument + u'\n');
}

void TestShell::startsExecutableWithoutArguments() {
  const QString count = Recorded(QStringLiteral("count"));
  // An executable in the current directory whose name starts with -; it records its argument
  // count.
  WriteScript(FDir.filePath(QStringLiteral("work/-tool")),
              "echo $# > '" + QFile::encodeName(count) + ".tmp' && mv '" +
                  QFile::encodeName(count) + ".tmp' '" + QFile::encodeName(count) + "'\n");
  TLinuxShellOpener opener;
  QVERIFY(opener.Open(QStringLiteral("-tool")));
  QTRY_VERIFY(QFile::exists(count));
  QFile file(count);
  QVERIFY(file.open(QIODevice::ReadOnly));
  // A count of 0 shows -tool was started itself with no arguments rather than handed to xdg-open.
  QCOMPARE(file.readAll(), QByteArray("0\n"));
  // An empty target is refused.
  QVERIFY(!opener.Open(QString()));
}

// A notification command: split like a shell would, started without one (so
// nothing is expanded), with the message in the environment; what names no
// program goes to the desktop's opener whole. {work} is the working folder.
void TestShell::runsCommand_data() {
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("started"); // what the program recorded; "" = not started
  QTest::addColumn<QString>("opened");  // what the opener got; "" = nothing
  // Second part of every recording: the four message values between bars; the subject comes back
  // literally, showing that nothing was expanded.
  const QString env = QStringLiteral("|Ann \"Q\" Smith|ann@example.org|$(reboot); `id`|Work\n");
  QTest::newRow("quoted arguments") << "{work}/rec \"one two\" three"
                                    << "one two\nthree\n" + env << "";
  QTest::newRow("nothing expanded") << "{work}/rec $HOME ;ls *"
                                    << "$HOME\n;ls\n*\n" + env << "";
  QTest::newRow("program on PATH") << "onpath --flag"
                                   << "--flag\n" + env << "";
  // The unquoted path with a blank still ran "my tool" with no arguments, so the record starts
  // with one empty line.
  QTest::newRow("blanks in an unquoted path") << "{work}/my tool"
                                              << "\n" + env << ""; // printf with no words
  QTest::newRow("quoted path with blanks and an argument") << "\"{work}/my tool\" -x"
                                                           << "-x\n" + env << "";
  // notes.txt is not executable, so the whole command goes to the opener.
  QTest::newRow("a document is opened") << "{work}/notes.txt"
                                        << ""
                                        << "{work}/notes.txt\n";
  QTest::newRow("not a program: opened whole") << "https://example.org/?q=a b"
                                               << ""
                                               << "https://example.org/?q=a b\n";
}

void TestShell::runsCommand() {
  QFETCH(QString, command);
  QFETCH(QString, started);
  QFETCH(QString, opened);
  const QString work = FDir.filePath(QStringLiteral("work"));
  const QByteArray record = QFile::encodeName(Recorded(QStringLiteral("record")));
  const QByteArray recorder = "printf '%s\\n' \"$@\" > '" + record +
                              ".tmp'; printf '|%s|%s|%s|%s\\n' " +
                              "\"$VANDREL_SENDER_NAME\" \"$VANDREL_SENDER_ADDRESS\" " +
                              "\"$VANDREL_SUBJECT\" \"$VANDREL_ACCOUNT\" >> '" + record +
                              ".tmp' && mv '" + record + ".tmp' '" + record + "'\n";
  WriteScript(FDir.filePath(QStringLiteral("work/rec")), recorder);
  // The same recorder is installed as rec, as "my tool" with a blank, and as onpath on PATH.
  WriteScript(FDir.filePath(QStringLiteral("work/my tool")), recorder);
  WriteScript(FDir.filePath(QStringLiteral("bin/onpath")), recorder);
  // An empty, non-executable document for the opener case.
  QFile notes(FDir.filePath(QStringLiteral("work/notes.txt")));
  QVERIFY(notes.open(QIODevice::WriteOnly));
  notes.close();
  const QString args = Recorded(QStringLiteral("args"));
  QFile::remove(args);
  QFile::remove(QString::fromLocal8Bit(record));

  TLinuxShellOpener opener;
  // Sender name, address, subject and account come back in the recorder's order of
  // VANDREL_SENDER_NAME, VANDREL_SENDER_ADDRESS, VANDREL_SUBJECT and VANDREL_ACCOUNT.
  const TCommandMessage message{QStringLiteral("Ann \"Q\" Smith"),
                                QStringLiteral("ann@example.org"),
                                QStringLiteral("$(reboot); `id`"), QStringLiteral("Work")};
  QVERIFY(RunCommand(opener, QString(command).replace(QStringLiteral("{work}"), work),
                     CommandEnvironment(message)));
  // Which record to wait for depends on whether the row expects a program start or an opener call.
  const QString done = started.isEmpty() ? args : QString::fromLocal8Bit(record);
  QTRY_VERIFY(QFile::exists(done));
  QFile file(done);
  QVERIFY(file.open(QIODevice::ReadOnly));
  const QString expected = started.isEmpty() ? opened : started;
  QCOMPARE(QString::fromUtf8(file.readAll()),
           QString(expected).replace(QStringLiteral("{work}"), work));
  // Only one of the two ran.
  QVERIFY(!QFile::exists(started.isEmpty() ? QString::fromLocal8Bit(record) : args));
}

// No GUI application object is needed; the opener and commands run as separate processes.
QTEST_GUILESS_MAIN(TestShell)
#include "test_shell.moc"
