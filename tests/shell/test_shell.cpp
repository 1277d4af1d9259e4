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

private:
  QString Recorded(const QString &name) const { return FDir.filePath(name); }
  void WriteScript(const QString &path, const QByteArray &body);

  QTemporaryDir FDir;
  QByteArray FOldPath;
  QString FOldCurrent;
};

void TestShell::WriteScript(const QString &path, const QByteArray &body) {
  QFile script(path);
  QVERIFY(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\n" + body);
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

void TestShell::initTestCase() {
  QVERIFY(FDir.isValid());
  QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("bin")));
  QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("work")));
  const QByteArray args = QFile::encodeName(Recorded(QStringLiteral("args")));
  WriteScript(FDir.filePath(QStringLiteral("bin/xdg-open")), "printf '%s\\n' \"$@\" > '" + args +
                                                                 ".tmp' && mv '" + args +
                                                                 ".tmp' '" + args + "'\n");
  FOldPath = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(FDir.filePath(QStringLiteral("bin"))) + ':' + FOldPath);
  FOldCurrent = QDir::currentPath();
  QVERIFY(QDir::setCurrent(FDir.filePath(QStringLiteral("work"))));
}

void TestShell::cleanupTestCase() {
  qputenv("PATH", FOldPath);
  QDir::setCurrent(FOldCurrent);
}

void TestShell::passesTargetAsOneSafeArgument_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QString>("argument");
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
  QFile::remove(args);
  TLinuxShellOpener opener;
  QVERIFY(opener.Open(target));
  QTRY_VERIFY(QFile::exists(args));
  QFile file(args);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(QString::fromUtf8(file.readAll()), argument + u'\n');
}

void TestShell::startsExecutableWithoutArguments() {
  const QString count = Recorded(QStringLiteral("count"));
  WriteScript(FDir.filePath(QStringLiteral("work/-tool")),
              "echo $# > '" + QFile::encodeName(count) + ".tmp' && mv '" +
                  QFile::encodeName(count) + ".tmp' '" + QFile::encodeName(count) + "'\n");
  TLinuxShellOpener opener;
  QVERIFY(opener.Open(QStringLiteral("-tool")));
  QTRY_VERIFY(QFile::exists(count));
  QFile file(count);
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("0\n"));
  QVERIFY(!opener.Open(QString()));
}

QTEST_GUILESS_MAIN(TestShell)
#include "test_shell.moc"
