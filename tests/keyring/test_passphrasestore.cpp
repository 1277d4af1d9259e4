// Where the pass phrase lives, with a secret store in memory: the placement
// rules, moves cut short at every step, waiting for a locked store, and the
// settings folder made private.

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/Guid.h"
#include "storage/PassPhrase.h"
#include "support/MemorySecretStore.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <thread>

namespace {

const QString FilePhrase = QStringLiteral("phrase-from-the-file");
const QString ItemPhrase = QStringLiteral("phrase-from-the-keyring");

// Thrown from the store's hook: the caller stops where a kill would stop it.
struct TKilled {};

void WriteText(const QString &path, const QByteArray &text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

QString FileText(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

mode_t Mode(const QString &path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The state a start leaves, in one comparable text.
struct TOnDisk {
  QString File; // the phrase file's text, empty when there is none
  QString Item; // the store's item, empty when there is none
  bool Marker;
};

TOnDisk Look(const QString &folder, const TMemorySecretStore &store) {
  return {QFile::exists(folder + ".passphrase") ? FileText(folder + ".passphrase") : QString(),
          store.Items().value(PassPhraseStoreKey(folder)),
          QFile::exists(folder + PassPhraseMarkerName())};
}

} // namespace

class TestPassPhraseStore : public QObject {
  Q_OBJECT

private slots:
  void placement_data();
  void placement();
  void cutShortAtEveryStep_data();
  void cutShortAtEveryStep();
  void waitsForLockedStoreThenResumes();
  void firstStartKeepsFileUntilStoreOpens_data();
  void firstStartKeepsFileUntilStoreOpens();
  void concurrentFirstUseMakesOnePhrase();
  void secretsReadBackAfterMove();
  void sealedAccountsKeepTheirSecrets();
  void settingsFolderMadePrivate();
};

void TestPassPhraseStore::placement_data() {
  QTest::addColumn<bool>("file");
  QTest::addColumn<bool>("item");
  QTest::addColumn<bool>("marker");
  QTest::addColumn<int>("status");
  QTest::addColumn<bool>("keepFile");
  QTest::addColumn<QString>("expect"); // "file", "item", "new", "wait" or "error"
  QTest::addColumn<bool>("fileAfter");
  QTest::addColumn<bool>("itemAfter");
  QTest::addColumn<bool>("markerAfter");

  // clang-format off
  QTest::newRow("first start, store open")        << false << false << false << int(ssOk)          << false << "new"   << false << true  << true;
  QTest::newRow("first start, no store")          << false << false << false << int(ssUnavailable) << false << "new"   << true  << false << false;
  QTest::newRow("first start, store locked")      << false << false << false << int(ssLocked)      << false << "new"   << true  << false << false;
  QTest::newRow("file, store open: moved")        << true  << false << false << int(ssOk)          << false << "file"  << false << true  << true;
  QTest::newRow("file, store locked: kept")       << true  << false << false << int(ssLocked)      << false << "file"  << true  << false << false;
  QTest::newRow("file, no store: kept")           << true  << false << false << int(ssUnavailable) << false << "file"  << true  << false << false;
  QTest::newRow("file wins over a stale item")    << true  << true  << false << int(ssOk)          << false << "file"  << false << true  << true;
  QTest::newRow("in store, open")                 << false << true  << true  << int(ssOk)          << false << "item"  << false << true  << true;
  QTest::newRow("in store, locked")               << false << true  << true  << int(ssLocked)      << false << "wait"  << false << true  << true;
  QTest::newRow("in store, store gone")           << false << true  << true  << int(ssUnavailable) << false << "wait"  << false << true  << true;
  QTest::newRow("in store, item deleted")         << false << false << true  << int(ssOk)          << false << "error" << false << false << true;
  QTest::newRow("item without marker")            << false << true  << false << int(ssOk)          << false << "item"  << false << true  << true;
  QTest::newRow("keep file, file")                << true  << false << false << int(ssOk)          << true  << "file"  << true  << false << false;
  QTest::newRow("keep file, first start")         << false << false << false << int(ssOk)          << true  << "new"   << true  << false << false;
  QTest::newRow("keep file, in store: moved back") << false << true << true  << int(ssOk)          << true  << "item"  << true  << false << false;
  QTest::newRow("keep file, in store, locked")    << false << true  << true  << int(ssLocked)      << true  << "wait"  << false << true  << true;
  // clang-format on
}

void TestPassPhraseStore::placement() {
  QFETCH(bool, file);
  QFETCH(bool, item);
  QFETCH(bool, marker);
  QFETCH(int, status);
  QFETCH(bool, keepFile);
  QFETCH(QString, expect);
  TTempHome home;
  const QString folder = GetSettingsFolder();
  TMemorySecretStore store;
  if (file)
    WriteText(folder + ".passphrase", FilePhrase.toUtf8());
  if (item)
    store.SetItem(PassPhraseStoreKey(folder), ItemPhrase);
  if (marker)
    WriteText(folder + PassPhraseMarkerName(), "x");
  store.SetStatus(TSecretStatus(status));

  QString phrase;
  QString outcome;
  try {
    phrase = ResolvePassPhrase(folder, &store, keepFile);
    outcome = phrase == FilePhrase ? "file" : phrase == ItemPhrase ? "item" : "new";
  } catch (const TPassPhraseWait &e) {
    QVERIFY(e.Message().startsWith(QStringLiteral("Waiting for the keyring")));
    outcome = "wait";
  } catch (const TError &) {
    outcome = "error";
  }
  QCOMPARE(outcome, expect);
  if (outcome == "new")
    QVERIFY(phrase.size() >= 32);

  store.SetStatus(ssOk);
  const TOnDisk after = Look(folder, store);
  QTEST(!after.File.isEmpty(), "fileAfter");
  QTEST(!after.Item.isEmpty(), "itemAfter");
  QTEST(after.Marker, "markerAfter");
  // Wherever the phrase ended, it is the one returned: never a second one.
  if (!phrase.isEmpty()) {
    QVERIFY(after.File.isEmpty() || after.File == phrase);
    QVERIFY(after.Item.isEmpty() || after.Item == phrase);
  }
  if (!file && after.File.size()) // a file the start wrote
    QCOMPARE(Mode(folder + ".passphrase"), mode_t(0600));
  // No temporary or lock file stays behind.
  const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  for (const QString &name : names)
    QVERIFY2(name == ".passphrase" || name == PassPhraseMarkerName(), qPrintable(name));
}

void TestPassPhraseStore::cutShortAtEveryStep_data() {
  QTest::addColumn<bool>("file");
  QTest::addColumn<bool>("keepFile");
  QTest::newRow("file into the store") << true << false;
  QTest::newRow("first phrase into the store") << false << false;
  QTest::newRow("store back into the file") << false << true;
}

// A start killed before or after any call of the store, then a start that
// runs through: the phrase is the one there was (or, for a first phrase, the
// one the finished start returns and keeps), in exactly one place.
void TestPassPhraseStore::cutShortAtEveryStep() {
  QFETCH(bool, file);
  QFETCH(bool, keepFile);
  int cuts = 0;
  for (int stop = 0;; ++stop) {
    TTempHome home;
    const QString folder = GetSettingsFolder();
    TMemorySecretStore store;
    const QString key = PassPhraseStoreKey(folder);
    if (file)
      WriteText(folder + ".passphrase", FilePhrase.toUtf8());
    if (keepFile) {
      store.SetItem(key, ItemPhrase);
      WriteText(folder + PassPhraseMarkerName(), "x");
    }
    int step = 0;
    store.Hook = [&](TMemorySecretStore::TCall, const QString &, bool) {
      if (step++ == stop)
        throw TKilled();
    };
    try {
      ResolvePassPhrase(folder, &store, keepFile);
    } catch (const TKilled &) {
      ++cuts;
    }
    const bool wasCut = step > stop;
    store.Hook = nullptr;
    const QString phrase = ResolvePassPhrase(folder, &store, keepFile);
    const TOnDisk after = Look(folder, store);
    if (file)
      QCOMPARE(phrase, FilePhrase);
    else if (keepFile)
      QCOMPARE(phrase, ItemPhrase);
    QCOMPARE(after.File, keepFile ? phrase : QString());
    QCOMPARE(after.Item, keepFile ? QString() : phrase);
    QCOMPARE(after.Marker, !keepFile);
    QCOMPARE(ResolvePassPhrase(folder, &store, keepFile), phrase);
    if (!wasCut)
      break;
  }
  QVERIFY(cuts >= 3); // every path has a few store calls to be cut at
}

// A store locked at start: PassPhrase() waits (raises) without making a phrase
// and without caching the wait; once unlocked it finds the phrase.
void TestPassPhraseStore::waitsForLockedStoreThenResumes() {
  TTempHome home;
  const QString folder = GetSettingsFolder();
  TMemorySecretStore store;
  store.SetItem(PassPhraseStoreKey(folder), ItemPhrase);
  WriteText(folder + PassPhraseMarkerName(), "x");
  store.SetStatus(ssLocked);
  SetPassPhraseStore(&store, false);
  for (int attempt = 0; attempt < 3; ++attempt)
    QVERIFY_THROWS_EXCEPTION(TPassPhraseWait, PassPhrase());
  store.SetStatus(ssUnavailable); // e.g. the keyring not started yet at logon
  QVERIFY_THROWS_EXCEPTION(TPassPhraseWait, PassPhrase());
  QCOMPARE(store.Writes(), 0);
  QVERIFY(!QFile::exists(folder + ".passphrase"));

  store.SetStatus(ssOk);
  QString fromWorker;
  std::thread worker([&fromWorker] { fromWorker = PassPhrase(); });
  worker.join();
  QCOMPARE(fromWorker, ItemPhrase);
  store.SetStatus(ssLocked); // found once, the phrase stays known for the run
  QCOMPARE(PassPhrase(), ItemPhrase);
  SetPassPhraseStore(nullptr, false);
}

// Loaded sealed while the store is locked: every key but the secrets, no
// pass phrase asked for; a sealed record refuses every save before writing,
// stays sealed when unsealing must wait, and reads its secrets once the
// store opens.
void TestPassPhraseStore::sealedAccountsKeepTheirSecrets() {
  TTempHome home;
  const QString folder = GetSettingsFolder();
  TMemorySecretStore store;
  SetPassPhraseStore(&store, false);
  TAccountItemData account;
  account.ItemName = QStringLiteral("Sealed");
  account.HostName = QStringLiteral("imap.example.org");
  account.Port = 993;
  account.ServerType = asIMAP;
  account.ImapIdle = true;
  account.LoginName = QStringLiteral("jo");
  account.Password = QStringLiteral("s3cret");
  account.SignInMethod = smOAuth2;
  account.OAuth.Provider = QStringLiteral("custom");
  account.OAuth.RefreshToken = QStringLiteral("refresh-me");
  AddAccountItem(account);
  const QByteArray stored = FileText(account.FileName).toUtf8();
  int calls = 0;
  store.Hook = [&calls](TMemorySecretStore::TCall, const QString &, bool done) { calls += done; };
  store.SetStatus(ssLocked);
  SetPassPhraseStore(&store, false);

  TLoadedAccounts loaded = LoadAccountItems(lsSealed);
  QCOMPARE(calls, 0);
  QVERIFY(loaded.Skipped.empty());
  QCOMPARE(loaded.Items.size(), size_t(1));
  TAccountItemData &sealed = *loaded.Items.front();
  QVERIFY(sealed.Sealed);
  QCOMPARE(QStringList({sealed.ItemName, sealed.HostName, QString::number(sealed.Port)}),
           QStringList({"Sealed", "imap.example.org", "993"}));
  QVERIFY(sealed.ServerType == asIMAP && sealed.ImapIdle && sealed.SignInMethod == smOAuth2);
  QVERIFY(sealed.LoginName.isEmpty() && sealed.Password.isEmpty() &&
          sealed.OAuth.RefreshToken.isEmpty());
  TAccountItemData outgoing;
  LoadAccountItem(account.FileName, outgoing, lsSealed);
  QVERIFY(outgoing.Sealed && outgoing.Password.isEmpty());

  sealed.HostName = QStringLiteral("changed.example.org"); // an edit that would save empty secrets
  QVERIFY_THROWS_EXCEPTION(TSealedAccount, SaveAccountItem(sealed));
  QVERIFY_THROWS_EXCEPTION(TSealedAccount, EditAccountItem(sealed));
  sealed.ItemName = QStringLiteral("Renamed");
  QVERIFY_THROWS_EXCEPTION(TSealedAccount, EditAccountItem(sealed));
  TAccountItemData copy = sealed;
  QVERIFY_THROWS_EXCEPTION(TSealedAccount, AddAccountItem(copy));
  QCOMPARE(QDir(GetAccountItemsFolder()).entryList(QDir::Files).size(), 1);
  QCOMPARE(FileText(account.FileName).toUtf8(), stored);

  QVERIFY_THROWS_EXCEPTION(TPassPhraseWait, UnsealAccountItem(sealed));
  QVERIFY(sealed.Sealed && sealed.Password.isEmpty());
  store.SetStatus(ssOk);
  UnsealAccountItem(sealed);
  QVERIFY(!sealed.Sealed);
  QCOMPARE(QStringList({sealed.LoginName, sealed.Password, sealed.OAuth.RefreshToken}),
           QStringList({"jo", "s3cret", "refresh-me"}));
  sealed.ItemName = QStringLiteral("Sealed");
  SaveAccountItem(sealed);
  QCOMPARE(LoadAccountItem(account.FileName)->Password, QStringLiteral("s3cret"));
  store.Hook = nullptr;
  SetPassPhraseStore(nullptr, false);
}

// A first start whose keyring does not open (the prompt dismissed, no
// collection can be made) keeps its new phrase in the file and never writes
// the keyring meanwhile; the next start with the keyring open moves it there.
void TestPassPhraseStore::firstStartKeepsFileUntilStoreOpens_data() {
  QTest::addColumn<bool>("writeRefused"); // read says "not found", the write fails
  QTest::newRow("prompt dismissed (locked)") << false;
  QTest::newRow("no collection can be made") << true;
}

void TestPassPhraseStore::firstStartKeepsFileUntilStoreOpens() {
  QFETCH(bool, writeRefused);
  TTempHome home;
  const QString folder = GetSettingsFolder();
  TMemorySecretStore store;
  if (writeRefused)
    store.Hook = [&store](TMemorySecretStore::TCall call, const QString &, bool done) {
      if (call == TMemorySecretStore::scWrite && !done)
        store.SetStatus(ssLocked);
    };
  else
    store.SetStatus(ssLocked);
  SetPassPhraseStore(&store, false);
  const QString phrase = PassPhrase();
  QVERIFY(phrase.size() >= 32);
  QCOMPARE(PassPhrase(), phrase); // asked once: the cache answers
  QCOMPARE(store.Writes(), 0);
  store.Hook = nullptr;
  store.SetStatus(ssOk);
  QVERIFY(store.Items().isEmpty());
  QCOMPARE(Look(folder, store).File, phrase);
  QVERIFY(!QFile::exists(folder + PassPhraseMarkerName()));

  SetPassPhraseStore(&store, false); // a later start, the keyring open
  QCOMPARE(PassPhrase(), phrase);
  const TOnDisk after = Look(folder, store);
  QVERIFY(after.File.isEmpty());
  QCOMPARE(after.Item, phrase);
  QVERIFY(after.Marker);
  SetPassPhraseStore(nullptr, false);
}

void TestPassPhraseStore::concurrentFirstUseMakesOnePhrase() {
  TTempHome home;
  TMemorySecretStore store;
  SetPassPhraseStore(&store, false);
  QString results[4];
  std::vector<std::thread> threads;
  for (QString &result : results)
    threads.emplace_back([&result] { result = PassPhrase(); });
  for (std::thread &t : threads)
    t.join();
  for (const QString &result : results)
    QCOMPARE(result, results[0]);
  QCOMPARE(store.Writes(), 1);
  QCOMPARE(store.Items().value(PassPhraseStoreKey(GetSettingsFolder())), results[0]);
  SetPassPhraseStore(nullptr, false);
}

// Accounts saved while the phrase was in the file read back after it moved,
// and after it moved back.
void TestPassPhraseStore::secretsReadBackAfterMove() {
  TTempHome home;
  TMemorySecretStore store;
  store.SetStatus(ssUnavailable);
  SetPassPhraseStore(&store, false);
  TAccountItemData account;
  account.GUID = CreateGUID();
  account.ItemName = QStringLiteral("Home");
  account.LoginName = QStringLiteral("jo@example.test");
  account.Password = QStringLiteral("s3cret");
  AddAccountItem(account);
  QVERIFY(QFile::exists(GetSettingsFolder() + ".passphrase"));

  for (const bool keepFile : {false, true}) {
    store.SetStatus(ssOk);
    SetPassPhraseStore(&store, keepFile); // a new start
    TAccountItemData loaded;
    LoadAccountItem(account.FileName, loaded);
    QCOMPARE(loaded.LoginName, account.LoginName);
    QCOMPARE(loaded.Password, account.Password);
    QCOMPARE(QFile::exists(GetSettingsFolder() + ".passphrase"), keepFile);
  }
  SetPassPhraseStore(nullptr, false);
}

void TestPassPhraseStore::settingsFolderMadePrivate() {
  TTempHome home;
  const QString folder = GetSettingsFolder();
  const QString items = GetAccountItemsFolder();
  const QString ini = folder + "vandrel.ini";
  WriteText(ini, "[Settings]\n");
  WriteText(items + "a.vdrai", "[Account]\n");
  WriteText(home.Path() + "/outside", "not ours");
  QVERIFY(QFile::link(home.Path() + "/outside", folder + "link"));
  for (const QString &path : {folder, items})
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0777), 0);
  for (const QString &path : {ini, items + "a.vdrai", home.Path() + "/outside"})
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);

  QCOMPARE(MakeSettingsFolderPrivate().size(), 4);
  QCOMPARE(Mode(folder), mode_t(0700));
  QCOMPARE(Mode(items), mode_t(0700));
  QCOMPARE(Mode(ini), mode_t(0600));
  QCOMPARE(Mode(items + "a.vdrai"), mode_t(0600));
  QCOMPARE(Mode(home.Path() + "/outside"), mode_t(0666)); // a link's target is left alone
  QVERIFY(MakeSettingsFolderPrivate().isEmpty());         // said once

  // A rewrite keeps the file private even where it had been made readable again.
  QCOMPARE(::chmod(QFile::encodeName(ini).constData(), 0644), 0);
  TIniFile(ini).WriteString("Settings", "Scan interval minutes", "7");
  QCOMPARE(Mode(ini), mode_t(0600));
  TIniFile(folder + "new.ini").WriteString("Settings", "A", "1");
  QCOMPARE(Mode(folder + "new.ini"), mode_t(0600));
}

QTEST_GUILESS_MAIN(TestPassPhraseStore)
#include "test_passphrasestore.moc"
