/*
 * These tests check how installed data is located from the program's bin folder: the default
 * sound, the user guide and the help address. Each test builds its own prefix in a QTemporaryDir
 * with a bin folder and places empty files with Touch. The last test runs a real cmake install of
 * this build tree into a scratch prefix and checks the same lookups there, along with the HTML
 * produced from the README.
 */
#include "core/InstallPaths.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Creates the parent folders and an empty file. A failing QVERIFY here returns only from Touch, so
// the failure is recorded but the calling test goes on.
void Touch(const QString &path) {
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

// A prefix laid out as an installation: <prefix>/bin holds the programs.
class TestInstallPaths : public QObject {
  Q_OBJECT
  TTempHome FHome;

private slots:
  // A sound beside the program wins over the installed one. With neither present, the path beside
  // the program is still returned.
  void DefaultSound_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("beside the program wins") << true << true << "bin/Notification.wav";
    QTest::newRow("installed data folder") << false << true << "share/vandrel/Notification.wav";
    QTest::newRow("only beside") << true << false << "bin/Notification.wav";
    QTest::newRow("neither: the path beside") << false << false << "bin/Notification.wav";
  }

  void DefaultSound() {
    QFETCH(bool, beside);
    QFETCH(bool, installed);
    QFETCH(QString, expected);
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    if (beside)
      Touch(prefix.filePath(QStringLiteral("bin/Notification.wav")));
    if (installed)
      Touch(prefix.filePath(QStringLiteral("share/vandrel/Notification.wav")));
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QCOMPARE(DefaultSoundFile(bin), prefix.filePath(expected));
    // The data folder is derived from bin alone and ends with a slash. It is returned even in rows
    // where nothing is installed there.
    QCOMPARE(InstalledDataFolder(bin), prefix.filePath(QStringLiteral("share/vandrel/")));
  }

  void UserGuide() {
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    // With no guide anywhere, both lookups give an empty string.
    QCOMPARE(UserGuideFile(bin), QString());
    QCOMPARE(OnlineHelpAddress(bin), QString());
    const QString beside = prefix.filePath(QStringLiteral("bin/guide.html"));
    Touch(beside);
    QCOMPARE(UserGuideFile(bin), beside);
    const QString guide = prefix.filePath(QStringLiteral("share/doc/vandrel/guide.html"));
    Touch(guide);
    // The guide in share/doc takes precedence over one beside the program once both exist, and the
    // help address then points at it.
    QCOMPARE(UserGuideFile(bin), guide);
    QCOMPARE(OnlineHelpAddress(bin), guide);
  }

  // The real installation of this build tree, into a scratch prefix.
  void InstalledTreeIsFound() {
    QTemporaryDir prefix;
    QVERIFY(prefix.isValid());
    QProcess install;
    // Installs this build tree with cmake into the temporary prefix. The wait is two minutes, and
    // stderr becomes the failure message.
    install.start(QStringLiteral("cmake"),
                  {QStringLiteral("--install"), QStringLiteral(VANDREL_BINARY_DIR),
                   QStringLiteral("--prefix"), prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    const QString bin = prefix.filePath(QStringLiteral("bin"));
    QVERIFY(QFileInfo(bin + QStringLiteral("/vandrel-check")).isExecutable());
    const QString guide = prefix.filePath(QStringLiteral("share/doc/vandrel/guide.html"));
    QCOMPARE(UserGuideFile(bin), guide);
    // The README made into HTML: its sections as headings, its text escaped.
    QFile file(guide);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(page.contains(QStringLiteral("<h2>Using the tray program</h2>")));
    QVERIFY(page.contains(QStringLiteral("<code>vandrel-check</code>")));
    QVERIFY(!page.contains(QStringLiteral("## ")));
    // The sound check runs only if the source tree ships a sound file to install.
    if (QFile::exists(QStringLiteral(VANDREL_SOURCE_DIR "/resources/Notification.wav")))
      QCOMPARE(DefaultSoundFile(bin),
               prefix.filePath(QStringLiteral("share/vandrel/Notification.wav")));
  }
};

// QCoreApplication is enough: only files and processes are involved.
QTEST_GUILESS_MAIN(TestInstallPaths)
#include "test_install_paths.moc"
