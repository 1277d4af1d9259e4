// The keyring for real: gnome-keyring-daemon on a private D-Bus session, the
// store itself in this process, and vandrel-check started on that session
// for what a program start does with the pass phrase.

#include "KeyringSession.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "platform/linux/LinuxKeyring.h"
#include "storage/AccountItems.h"
#include "storage/CryptoUtils.h"
#include "storage/Guid.h"
#include "storage/PassPhrase.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>

namespace {

const QString OldPhrase = QStringLiteral("the phrase of an older start");

void WriteText(const QString &path, const QByteArray &text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

mode_t Mode(const QString &path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct TRun {
  int ExitCode = -1;
  QString Errors;
};

} // namespace

class TestLinuxKeyring : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void storeAnswers();
  void lockedIsNeverNotFound();
  void firstStartCreatesItemAndNoFile();
  void moveIntoKeyringKillSafe_data();
  void moveIntoKeyringKillSafe();
  void lockedThenUnlockedKeepsPhrase();
  void trayProgramWaitsThenStarts();
  void noSecretServiceKeepsFile();
  void settingsFolderMadePrivate();
  void storeUnavailableWithoutService(); // stops the daemon: last

private:
  // vandrel-check on the session with home as its home; waits for its end.
  TRun Check(const TTempHome &home, const QString &busAddress = {});
  QProcess *StartCheck(const TTempHome &home);

  TKeyringSession FSession;
  std::unique_ptr<TLinuxKeyring> FStore;
};

void TestLinuxKeyring::initTestCase() {
  QVERIFY(FSession.StartBus());
  QVERIFY(FSession.StartKeyring());
  // This process's session bus is the private one from its first use on.
  qputenv("DBUS_SESSION_BUS_ADDRESS", FSession.Address().toUtf8());
  FStore = std::make_unique<TLinuxKeyring>(10000);
}

QProcess *TestLinuxKeyring::StartCheck(const TTempHome &home) {
  auto *process = new QProcess(this);
  process->setProcessEnvironment(FSession.Environment(home.Path()));
  process->start(QStringLiteral(VANDREL_CHECK), {QStringLiteral("--dry-run")});
  return process;
}

TRun TestLinuxKeyring::Check(const TTempHome &home, const QString &busAddress) {
  QProcess process;
  QProcessEnvironment env = FSession.Environment(home.Path());
  if (!busAddress.isEmpty())
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
  process.setProcessEnvironment(env);
  process.start(QStringLiteral(VANDREL_CHECK), {QStringLiteral("--dry-run")});
  if (!process.waitForFinished(60000))
    return {};
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardError())};
}

void TestLinuxKeyring::storeAnswers() {
  const QString key = QStringLiteral("/test/store/answers/");
  QCOMPARE(FStore->Read(key).Status, ssNotFound);
  QCOMPARE(FStore->Write(key, QStringLiteral("first")).Status, ssOk);
  QCOMPARE(FStore->Write(key, QStringLiteral("sëcond")).Status, ssOk); // replaces, never a twin
  const TSecretResult read = FStore->Read(key);
  QCOMPARE(read.Status, ssOk);
  QCOMPARE(read.Secret, QStringLiteral("sëcond"));
  QCOMPARE(FSession.Lookup(key), QStringLiteral("sëcond"));
  // The keyring manager shows a label a user recognises.
  QVERIFY2(FSession.Labels(key).contains(TLinuxKeyring::ServiceName()),
           qPrintable(FSession.Labels(key)));
  QCOMPARE(FStore->Delete(key).Status, ssOk);
  QCOMPARE(FStore->Read(key).Status, ssNotFound);
  QCOMPARE(FStore->Delete(key).Status, ssOk); // nothing left to delete is no failure
}

// The one confusion that would cost every stored password: a locked keyring
// answering "no such item".
void TestLinuxKeyring::lockedIsNeverNotFound() {
  const QString key = QStringLiteral("/test/locked/");
  QCOMPARE(FStore->Write(key, QStringLiteral("kept")).Status, ssOk);
  QVERIFY(FSession.Lock());
  for (const QString &asked : {key, QStringLiteral("/test/never/written/")})
    QCOMPARE(FStore->Read(asked).Status, ssLocked);
  QCOMPARE(FStore->Write(key, QStringLiteral("other")).Status, ssLocked);
  QVERIFY(FSession.Unlock());
  const TSecretResult read = FStore->Read(key);
  QCOMPARE(read.Status, ssOk);
  QCOMPARE(read.Secret, QStringLiteral("kept"));
  QCOMPARE(FStore->Delete(key).Status, ssOk);
}

void TestLinuxKeyring::firstStartCreatesItemAndNoFile() {
  TTempHome home;
  const TRun first = Check(home);
  QVERIFY2(first.ExitCode == 0, qPrintable(first.Errors));
  const QString folder = home.SettingsFolder();
  const QString phrase = FSession.Lookup(PassPhraseStoreKey(folder));
  QVERIFY(phrase.size() >= 32);
  QVERIFY(!QFile::exists(folder + ".passphrase"));
  QVERIFY(QFile::exists(folder + PassPhraseMarkerName()));
  QVERIFY2(Check(home).ExitCode == 0, "second start");
  QCOMPARE(FSession.Lookup(PassPhraseStoreKey(folder)), phrase);
}

void TestLinuxKeyring::moveIntoKeyringKillSafe_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<bool>("marker");
  // A start killed before the keyring write left just the file (as before
  // the keyring was used); killed after it, the file and an equal item, with
  // or without the marker. An item the file disagrees with is a leftover.
  QTest::newRow("before the keyring write") << QString() << false;
  QTest::newRow("after the keyring write") << OldPhrase << false;
  QTest::newRow("after the marker, before the file removal") << OldPhrase << true;
  QTest::newRow("stale item") << QStringLiteral("some other phrase") << false;
}

void TestLinuxKeyring::moveIntoKeyringKillSafe() {
  QFETCH(QString, item);
  QFETCH(bool, marker);
  TTempHome home;
  const QString folder = GetSettingsFolder();
  WriteText(folder + ".passphrase", OldPhrase.toUtf8());
  TAccountItemData account;
  account.GUID = CreateGUID();
  account.ItemName = QStringLiteral("Home");
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = 1;
  account.LoginName = QStringLiteral("jo@example.test");
  account.Password = QStringLiteral("s3cret pässword");
  SetPassPhraseStore(nullptr, false);
  AddAccountItem(account);
  if (!item.isEmpty())
    QVERIFY(FSession.Store(PassPhraseStoreKey(folder), item));
  if (marker)
    WriteText(folder + PassPhraseMarkerName(), "x");

  const TRun run = Check(home);
  QVERIFY2(run.ExitCode == 0, qPrintable(run.Errors));
  QCOMPARE(FSession.Lookup(PassPhraseStoreKey(folder)), OldPhrase);
  QVERIFY(!QFile::exists(folder + ".passphrase"));
  // The secrets saved before read back with the phrase now in the keyring.
  const TIniFile ini(account.FileName);
  QCOMPARE(DecryptString(ini.ReadString("Settings", "Server host login password", {}), OldPhrase),
           account.Password);
  QCOMPARE(DecryptString(ini.ReadString("Settings", "Server host login name", {}), OldPhrase),
           account.LoginName);
}

// A keyring locked at the start: the program waits and says so, makes no
// phrase of its own, and goes on with the phrase there was once unlocked.
void TestLinuxKeyring::lockedThenUnlockedKeepsPhrase() {
  TTempHome home;
  QVERIFY(Check(home).ExitCode == 0);
  const QString folder = home.SettingsFolder();
  const QString phrase = FSession.Lookup(PassPhraseStoreKey(folder));
  QVERIFY(!phrase.isEmpty());
  QVERIFY(FSession.Lock());
  QProcess *check = StartCheck(home);
  QString errors;
  QTRY_VERIFY_WITH_TIMEOUT((errors += QString::fromUtf8(check->readAllStandardError()))
                               .contains(QStringLiteral("Waiting for the keyring")),
                           20000);
  QCOMPARE(check->state(), QProcess::Running);
  QVERIFY(FSession.Unlock());
  QVERIFY(check->waitForFinished(30000));
  QCOMPARE(check->exitCode(), 0);
  QCOMPARE(FSession.Lookup(PassPhraseStoreKey(folder)), phrase);
  QVERIFY(!QFile::exists(folder + ".passphrase"));
}

// The tray program started before the keyring is unlocked: it waits (and
// says so) before its creation sequence, which needs the stored secrets, and
// carries on once the keyring opens.
void TestLinuxKeyring::trayProgramWaitsThenStarts() {
  TTempHome home;
  QVERIFY(Check(home).ExitCode == 0);
  const QString folder = home.SettingsFolder();
  const QString phrase = FSession.Lookup(PassPhraseStoreKey(folder));
  QVERIFY(QDir(folder + "Account items").removeRecursively()); // made again by the creation
  QVERIFY(FSession.Lock());
  QProcess tray;
  QProcessEnvironment env = FSession.Environment(home.Path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.Path()); // private: the instance lock
  tray.setProcessEnvironment(env);
  tray.start(QStringLiteral(VANDREL_TRAY), {QStringLiteral("-startminimized")});
  QString errors;
  QTRY_VERIFY_WITH_TIMEOUT((errors += QString::fromUtf8(tray.readAllStandardError()))
                               .contains(QStringLiteral("Waiting for the keyring")),
                           20000);
  QVERIFY(!QFile::exists(folder + "Account items"));
  QVERIFY(FSession.Unlock());
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "Account items"), 20000);
  QCOMPARE(tray.state(), QProcess::Running);
  tray.terminate();
  QVERIFY(tray.waitForFinished(10000) || (tray.kill(), tray.waitForFinished(5000)));
  QCOMPARE(FSession.Lookup(PassPhraseStoreKey(folder)), phrase);
  QVERIFY(!QFile::exists(folder + ".passphrase"));
}

void TestLinuxKeyring::noSecretServiceKeepsFile() {
  TKeyringSession bare; // a desktop session without any keyring
  QVERIFY(bare.StartBus());
  TTempHome home;
  const TRun run = Check(home, bare.Address());
  QVERIFY2(run.ExitCode == 0, qPrintable(run.Errors));
  const QString file = home.SettingsFolder() + ".passphrase";
  QVERIFY(QFile::exists(file));
  QCOMPARE(Mode(file), mode_t(0600));
  QVERIFY(!QFile::exists(home.SettingsFolder() + PassPhraseMarkerName()));
  QVERIFY(FSession.Lookup(PassPhraseStoreKey(home.SettingsFolder())).isEmpty());
}

void TestLinuxKeyring::settingsFolderMadePrivate() {
  TTempHome home;
  const QString folder = GetSettingsFolder();
  const QString items = GetAccountItemsFolder();
  WriteText(folder + "vandrel.ini", "[Settings]\n");
  WriteText(items + "a.vdrai", "[Account]\n");
  for (const QString &path : {folder, items})
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
  for (const QString &path : {folder + "vandrel.ini", items + "a.vdrai"})
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
  const TRun first = Check(home);
  QCOMPARE(first.ExitCode, 0);
  QVERIFY2(first.Errors.contains(QStringLiteral("made the settings folder private")),
           qPrintable(first.Errors));
  QCOMPARE(Mode(folder), mode_t(0700));
  QCOMPARE(Mode(items), mode_t(0700));
  QCOMPARE(Mode(folder + "vandrel.ini"), mode_t(0600));
  QCOMPARE(Mode(items + "a.vdrai"), mode_t(0600));
  const TRun second = Check(home);
  QVERIFY(!second.Errors.contains(QStringLiteral("private")));
}

void TestLinuxKeyring::storeUnavailableWithoutService() {
  FSession.StopKeyring();
  const TSecretResult read = FStore->Read(QStringLiteral("/test/gone/"));
  QCOMPARE(read.Status, ssUnavailable);
}

QTEST_GUILESS_MAIN(TestLinuxKeyring)
#include "test_linuxkeyring.moc"
