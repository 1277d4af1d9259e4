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
#include "storage/KeyringGate.h"
#include "storage/PassPhrase.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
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
  void gateAsksOnlyWhenTold();
  void trayProgramWaitsThenStarts();
  void lockedTrayProgramQuitsAtOnce();
  void noSecretServiceKeepsFile();
  void settingsFolderMadePrivate();
  void storeUnavailableWithoutService(); // stops the daemon: last

private:
  // vandrel-check on the session with home as its home; waits for its end.
  TRun Check(const TTempHome &home, const QString &busAddress = {});
  // The tray program on the session, started with arguments.
  void StartTray(QProcess &tray, const TTempHome &home, const QStringList &arguments);
  // Reads the program's errors into errors until they hold text.
  static bool WaitForErrors(QProcess &tray, QString &errors, const QString &text);
  QProcess *StartCheck(const TTempHome &home);

  TKeyringSession FSession;
  std::unique_ptr<TLinuxKeyring> FStore;
};

void TestLinuxKeyring::initTestCase() {
  QVERIFY(FSession.StartBus());
  QVERIFY(FSession.StartKeyring());
  QVERIFY(FSession.StartPrompter());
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
  const int prompts = FSession.Prompts();
  for (const QString &asked : {key, QStringLiteral("/test/never/written/")})
    QCOMPARE(FStore->Read(asked).Status, ssLocked);
  QCOMPARE(FStore->Write(key, QStringLiteral("other")).Status, ssLocked);
  QTest::qWait(200);                     // a prompt asked for would have come by now
  QCOMPARE(FSession.Prompts(), prompts); // reads and writes never prompt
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

// A locked keyring is asked to open once per Ask(), with one prompt: a
// dismissed prompt is not shown again until the next ask, nothing asks on
// its own, and an open keyring is not prompted at all.
void TestLinuxKeyring::gateAsksOnlyWhenTold() {
  TTempHome home;
  QVERIFY(Check(home).ExitCode == 0);
  const QString phrase = FSession.Lookup(PassPhraseStoreKey(home.SettingsFolder()));
  QVERIFY(!phrase.isEmpty());
  QVERIFY(FSession.Lock());
  SetPassPhraseStore(FStore.get(), false);
  const auto reset = qScopeGuard([] { SetPassPhraseStore(nullptr, false); });
  const int before = FSession.Prompts();
  TKeyringGate gate(FStore.get());
  QSignalSpy ready(&gate, &TKeyringGate::Ready);
  QSignalSpy waiting(&gate, &TKeyringGate::Waiting);
  gate.Ask();
  gate.Ask(); // while one runs: no second
  QVERIFY(waiting.wait(20000));
  QVERIFY(waiting.constFirst().constFirst().toString().contains(QStringLiteral("locked")));
  QCOMPARE(FSession.Prompts() - before, 1);
  QVERIFY(!gate.IsOpen());
  // Longer than the old program's retry period: the dismissed prompt stays
  // dismissed.
  QVERIFY(!waiting.wait(2500));
  QCOMPARE(FSession.Prompts() - before, 1);
  gate.Ask(); // the user's retry, still locked: one more prompt
  QVERIFY(waiting.wait(20000));
  QCOMPARE(FSession.Prompts() - before, 2);
  QCOMPARE(gate.Asks(), 2);
  QVERIFY(FSession.Unlock());
  QVERIFY(!ready.wait(1000)); // an unlock elsewhere is not noticed by itself
  gate.Ask();
  QVERIFY(ready.count() == 1 || ready.wait(10000));
  QVERIFY(gate.IsOpen());
  QCOMPARE(FSession.Prompts() - before, 2); // open: nothing to prompt for
  QCOMPARE(PassPhrase(), phrase);
  gate.Ask(); // open: no further ask
  QCOMPARE(gate.Asks(), 3);
  QCOMPARE(waiting.count(), 2);
  QVERIFY(!QFile::exists(home.SettingsFolder() + ".passphrase"));
}

void TestLinuxKeyring::StartTray(QProcess &tray, const TTempHome &home,
                                 const QStringList &arguments) {
  QProcessEnvironment env = FSession.Environment(home.Path());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.Path()); // private: the instance lock
  tray.setProcessEnvironment(env);
  tray.start(QStringLiteral(VANDREL_TRAY), arguments);
}

bool TestLinuxKeyring::WaitForErrors(QProcess &tray, QString &errors, const QString &text) {
  QElapsedTimer timer;
  timer.start();
  while (!errors.contains(text) && timer.elapsed() < 20000) {
    QTest::qWait(20); // the stand-in prompter answers from the event loop
    tray.waitForReadyRead(20);
    errors += QString::fromUtf8(tray.readAllStandardError());
  }
  return errors.contains(text);
}

// The tray program started before the keyring is unlocked: its window and
// menu are there at once, it asks the keyring once, loads no account until
// the user asks again (here: a second start), and then loads the accounts,
// whose push connection is made, with the phrase there was.
void TestLinuxKeyring::trayProgramWaitsThenStarts() {
  TTempHome home;
  QVERIFY(Check(home).ExitCode == 0);
  const QString folder = home.SettingsFolder();
  const QString phrase = FSession.Lookup(PassPhraseStoreKey(folder));
  QTcpServer server; // takes the push connection; says nothing
  QVERIFY(server.listen(QHostAddress::LocalHost));
  {
    SetPassPhraseStore(FStore.get(), false);
    const auto reset = qScopeGuard([] { SetPassPhraseStore(nullptr, false); });
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = QStringLiteral("Home");
    account.Active = true;
    account.ImapIdle = true;
    account.HostName = QStringLiteral("127.0.0.1");
    account.Port = server.serverPort();
    account.Security = asNone;
    account.ServerType = asIMAP;
    account.LoginName = QStringLiteral("me");
    account.Password = QStringLiteral("secret");
    AddAccountItem(account);
  }
  WriteText(folder + "vandrel.ini", "[Window]\r\nNo splash screen=1\r\n");
  QVERIFY(FSession.Lock());
  const int prompts = FSession.Prompts();
  QProcess tray;
  QElapsedTimer started;
  started.start();
  StartTray(tray, home, {QStringLiteral("-startminimized")});
  QString errors;
  QVERIFY2(WaitForErrors(tray, errors, QStringLiteral("Waiting for the keyring")),
           qPrintable(errors));
  qInfo("created and waiting for the keyring %lld ms after the start", started.elapsed());
  QCOMPARE(FSession.Prompts() - prompts, 1); // one unlock prompt for the start
  QVERIFY(!server.hasPendingConnections());
  QVERIFY(FSession.Unlock());
  // Longer than the old program's retry period: no ask on a timer.
  QVERIFY(!server.waitForNewConnection(2500));
  QCOMPARE(FSession.Prompts() - prompts, 1);
  // The second start's show request reaches the running program, which
  // asks the keyring again.
  QProcess second;
  StartTray(second, home, {});
  QVERIFY(second.waitForFinished(10000));
  QCOMPARE(second.exitCode(), 0);
  QElapsedTimer retried;
  retried.start();
  QVERIFY(server.waitForNewConnection(20000));
  qInfo("accounts loaded, push connection %lld ms after the retry", retried.elapsed());
  errors += QString::fromUtf8(tray.readAllStandardError());
  QCOMPARE(errors.count(QStringLiteral("Waiting for the keyring")), 1); // one ask while locked
  QCOMPARE(FSession.Prompts() - prompts, 1); // the retry found it open: no prompt
  QCOMPARE(tray.state(), QProcess::Running);
  tray.terminate();
  QVERIFY(tray.waitForFinished(10000) || (tray.kill(), tray.waitForFinished(5000)));
  QCOMPARE(FSession.Lookup(PassPhraseStoreKey(folder)), phrase);
  QVERIFY(!QFile::exists(folder + ".passphrase"));
}

// "Quit" (here by the end signal, which runs it) ends a program that waits
// for the keyring within a second.
void TestLinuxKeyring::lockedTrayProgramQuitsAtOnce() {
  TTempHome home;
  QVERIFY(Check(home).ExitCode == 0);
  QVERIFY(FSession.Lock());
  QProcess tray;
  StartTray(tray, home, {QStringLiteral("-startminimized")});
  QString errors;
  QVERIFY2(WaitForErrors(tray, errors, QStringLiteral("Waiting for the keyring")),
           qPrintable(errors));
  QElapsedTimer timer;
  timer.start();
  tray.terminate();
  const bool ended = tray.waitForFinished(10000);
  const qint64 took = timer.elapsed();
  if (!ended)
    tray.kill(), tray.waitForFinished(5000);
  QVERIFY(ended);
  qInfo("ended %lld ms after the request", took);
  QVERIFY2(took < 1000, qPrintable(QString::number(took)));
  QCOMPARE(tray.exitStatus(), QProcess::NormalExit);
  QVERIFY(FSession.Unlock());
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
