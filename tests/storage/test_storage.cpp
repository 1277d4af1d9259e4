/*
 * Checks the storage layer from the outside: the string cipher against fixed vectors, lenient
 * base64 and GUID text, the pass-phrase file, and account and notification item files. Tests that
 * touch files first create a TTempHome, so the settings folder, pass phrase and item folders start
 * empty. Items are written through the Add, Edit and Delete functions, or planted as raw files
 * with WriteText, then read back with the loaders or as text. Loaders must return good items in
 * file-name order and report unreadable item files with their error instead of failing as a whole.
 */
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "storage/AccountItems.h"
#include "storage/CryptoUtils.h"
#include "storage/Guid.h"
#include "storage/NotifyItems.h"
#include "storage/PassPhrase.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>
#include <thread>

namespace {

// Vectors made with the openssl command line: the key is the first 16 bytes of
// `openssl dgst -sha256` over the UTF-16LE pass phrase (iconv), the texts
// `openssl enc -aes-128-cbc -iv 0 -base64 -A` over the UTF-16LE plain text.
const QString KPhrase = QStringLiteral("Kestrel-Phrase 1");

// Overwrites a file with raw bytes so tests can plant foreign, damaged or hand-written files; a
// failed open fails the running test.
void WriteText(const QString &path, const QByteArray &text) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// A missing or unreadable file reads as an empty string.
QString FileText(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Hidden files are listed so that ".passphrase" shows; the names are sorted so lists compare
// directly.
QStringList FilesIn(const QString &folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The login name holds a character outside the Basic Multilingual Plane (a surrogate pair in
// UTF-16) and the password a non-ASCII letter, so encryption is tested beyond ASCII.
TAccountItemData SampleAccount(const QString &name) {
  TAccountItemData a;
  a.GUID = CreateGUID();
  a.ItemName = name;
  a.HostName = QStringLiteral("mail.example.test");
  a.Port = 993;
  a.LoginName = QStringLiteral("jo\U0001F600@example.test");
  a.Password = QStringLiteral("s3cret pässword");
  a.Security = asSSLTLS;
  a.SSLMethod = sslvTLSv1_2;
  a.ServerType = asIMAP;
  return a;
}

// Other fields keep the defaults of Create; an EmptyGUID owner makes a global item.
std::unique_ptr<TNotifyItemData> SampleNotify(const QString &name, const QUuid &account) {
  auto n = TNotifyItemData::Create();
  n->ItemName = name;
  n->AccountGUID = account;
  return n;
}

} // namespace

class TestStorage : public QObject {
  Q_OBJECT

private slots:
  void encryptMatchesOpenSsl_data();
  void encryptMatchesOpenSsl();
  void storedLengths();
  void damagedCipherTextRaises_data();
  void damagedCipherTextRaises();
  void emptyPassPhraseAsserts();
  void lenientBase64_data();
  void lenientBase64();
  void guidText();

  void passPhraseMadeOnceAndPrivate();
  void existingPassPhraseUsedAsIs();
  void concurrentFirstUseAgrees();
  void leftoverTemporaryPhraseRemoved_data();
  void leftoverTemporaryPhraseRemoved();

  void accountRoundTrip();
  void namingAndSanitising();
  void accountDefaults();
  void enumerationsWithoutRangeCheck();
  void securityValues_data();
  void securityValues();
  void longSecretsRoundTrip_data();
  void longSecretsRoundTrip();
  void badAccountFilesSkipped();
  void signInRoundTrip();
  void renameOnEdit();
  void failedEditKeepsTheOldFile();
  void renameOntoTakenName();
  void deleteAccountTakesItsNotifications();

  void notificationRoundTripAndDefaults();
  void loadNotifyItemsFiltersAndSkips();
  void deleteAllGlobalsLeavesTheRest();
  void notificationRenameOnEdit();
};

// Texts are encrypted as UTF-16LE, two bytes per unit. So 7 units (14 bytes) fit one 16-byte block
// and 8 units (16 bytes) need a second. The 8-, 15- and 16-unit rows share their first block
// because their first 8 units agree and the IV is fixed.
void TestStorage::encryptMatchesOpenSsl_data() {
  QTest::addColumn<QString>("phrase");
  QTest::addColumn<QString>("plain");
  QTest::addColumn<QString>("stored");
  QTest::newRow("1 unit") << KPhrase << "a"
                          << "jSLYgMRMwM21xVZvG68Dog==";
  QTest::newRow("7 units") << KPhrase << "abcdefg"
                           << "LYWfvrd8f436qd9aolSbmg==";
  QTest::newRow("8 units") << KPhrase << "abcdefgh"
                           << "FlkSlJjHT+nvcJoWVxY0Pa/oAZTgNLJKfRyBPNGXmFY=";
  QTest::newRow("15 units") << KPhrase << "abcdefghijklmno"
                            << "FlkSlJjHT+nvcJoWVxY0PfZE3NvzLK87r/GJVw7yi3M=";
  QTest::newRow("16 units") << KPhrase << "abcdefghijklmnop"
                            << "FlkSlJjHT+nvcJoWVxY0Pd/+OLR3zYOgzW9ilPgktXjP8ZOFiYzXcQ7ZhY+8D64O";
  QTest::newRow("non-BMP text") << KPhrase << QStringLiteral("Grüße \U0001F600")
                                << "lT26DBnLuWnDTeBcoCo282CTsRNNrMVAOFMHO9+Ou5E=";
  QTest::newRow("non-ASCII phrase") << QStringLiteral("Päss\U0001F511") << "login"
                                    << "LdyLgFM7ln6YQdss5BiTQA==";
  // An empty text is stored as an empty string, with no padding block.
  QTest::newRow("empty text") << KPhrase << ""
                              << "";
}

void TestStorage::encryptMatchesOpenSsl() {
  QFETCH(QString, phrase);
  QFETCH(QString, plain);
  QFETCH(QString, stored);
  QCOMPARE(EncryptString(plain, phrase), stored);
  QCOMPARE(EncryptString(plain, phrase), stored); // fixed IV: the same text every time
  QCOMPARE(DecryptString(stored, phrase), plain);
}

// Worked lengths: 7 units are 14 bytes, padded to 16, giving 24 base64 characters ending in "==".
// 8 units are 16 bytes and get a whole extra block: 32 bytes, 44 characters. 16 units are 32
// bytes, padded to 48: 64 characters.
void TestStorage::storedLengths() {
  for (int n = 1; n <= 16; ++n) {
    const QString stored = EncryptString(QString(n, u'x'), KPhrase);
    const int expected = n <= 7 ? 24 : n <= 15 ? 44 : 64;
    QVERIFY2(stored.size() == expected, qPrintable(QString::number(n)));
    if (n <= 7)
      QVERIFY(stored.endsWith(QStringLiteral("==")));
  }
}

void TestStorage::damagedCipherTextRaises_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("phrase");
  QTest::newRow("wrong pass phrase")
      << "jSLYgMRMwM21xVZvG68Dog==" << QStringLiteral("Päss\U0001F511");
  // The decoded bytes are not a whole number of 16-byte blocks.
  QTest::newRow("length not a block") << "nvcJoWVxY0Pa/oAZTgNLJKfRyBPNGXmFY=" << KPhrase;
  // One character in the last block of the 8-unit vector is changed; decryption must report it.
  QTest::newRow("last block damaged") << "FlkSlJjHT+nvcJoWVxY0Pa/oAZTgNLJKfRyBPNGXnFY=" << KPhrase;
  QTest::newRow("foreign text") << "hello" << KPhrase;
  // These sixteen characters decode to 12 bytes, which is not a whole block, so a password stored
  // without encryption is reported rather than returned.
  QTest::newRow("plain text stored") << "secretpassword!!" << KPhrase;
}

void TestStorage::damagedCipherTextRaises() {
  QFETCH(QString, stored);
  QFETCH(QString, phrase);
  try {
    const QString plain = DecryptString(stored, phrase);
    QFAIL(qPrintable(QStringLiteral("decrypted to '%1'").arg(plain)));
  } catch (const TCryptoError &e) {
    QVERIFY(e.Message().startsWith(QStringLiteral("The stored text cannot be decrypted")));
  }
}

// Even an empty text with an empty phrase raises TAssertionError, from both functions.
void TestStorage::emptyPassPhraseAsserts() {
  for (const QString &text : {QString(), QStringLiteral("x")}) {
    try {
      EncryptString(text, QString());
      QFAIL("EncryptString accepted an empty pass phrase");
    } catch (const TAssertionError &e) {
      QVERIFY(e.Message().startsWith(QStringLiteral("Assertion failure")));
    }
    QVERIFY_THROWS_EXCEPTION(TAssertionError, DecryptString(text, QString()));
  }
}

// Rows with a partial trailing group show that it is dropped, not rejected: "QUJDRA" keeps only
// the three bytes of "QUJD".
void TestStorage::lenientBase64_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("whole groups") << "QUJD" << QByteArray("ABC");
  QTest::newRow("one fill") << "QUI=" << QByteArray("AB");
  QTest::newRow("two fills") << "QQ==" << QByteArray("A");
  QTest::newRow("partial group dropped") << "QUJDRA" << QByteArray("ABC");
  QTest::newRow("partial group with fill dropped") << "QUJDRA=" << QByteArray("ABC");
  QTest::newRow("empty") << "" << QByteArray();
  QTest::newRow("binary") << "AP8=" << QByteArray("\x00\xFF", 2);
}

void TestStorage::lenientBase64() {
  QFETCH(QString, text);
  QFETCH(QByteArray, bytes);
  QCOMPARE(DecodeBase64(text), bytes);
  // Encoding is compared only for whole groups, since dropped characters cannot come back.
  if (text.size() % 4 == 0)
    QCOMPARE(EncodeBase64(bytes), text);
  // A character outside the alphabet is not rejected: the group still yields bytes.
  QCOMPARE(DecodeBase64(QStringLiteral("QU!D")).size(), 3);
}

// 38 characters are 32 hex digits, 4 dashes and 2 braces, in upper case; parsing accepts lower
// case too.
void TestStorage::guidText() {
  const QUuid guid = CreateGUID();
  const QString text = GUIDToString(guid);
  QCOMPARE(text.size(), 38);
  QCOMPARE(text, text.toUpper());
  QCOMPARE(StringToGUID(text), guid);
  QCOMPARE(StringToGUID(text.toLower()), guid);
  QCOMPARE(GUIDToString(EmptyGUID), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
  for (const QString &bad :
       {QString(), QStringLiteral("nonsense"), text.mid(1, 36), text.left(37) + u')'}) {
    try {
      StringToGUID(bad);
      QFAIL(qPrintable(bad));
    } catch (const TConvertError &e) {
      QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid GUID value").arg(bad));
    }
  }
}

// The phrase is made on first use and written alone into ".passphrase" with owner-only mode 0600;
// afterwards it is read back unchanged.
void TestStorage::passPhraseMadeOnceAndPrivate() {
  TTempHome home;
  const QString phrase = PassPhrase();
  const QString file = home.SettingsFolder() + QStringLiteral(".passphrase");
  QVERIFY(phrase.size() >= 32); // 128 bits or more as hex
  QCOMPARE(FileText(file), phrase);
  struct stat st {};
  QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
  QCOMPARE(st.st_mode & 0777, mode_t(0600));
  QCOMPARE(LoadOrCreatePassPhrase(home.SettingsFolder()), phrase);
  QCOMPARE(FilesIn(home.SettingsFolder()), QStringList{QStringLiteral(".passphrase")});

  TTempHome other;
  // PassPhrase follows the current home: a new settings folder gets a new random phrase.
  QVERIFY(PassPhrase() != phrase);
}

void TestStorage::existingPassPhraseUsedAsIs() {
  TTempHome home;
  const QString folder = GetSettingsFolder();
  WriteText(folder + QStringLiteral(".passphrase"), "  my own phrase\n");
  // The file is taken byte for byte, spaces and newline included, with no trimming.
  QCOMPARE(LoadOrCreatePassPhrase(folder), QStringLiteral("  my own phrase\n"));
  // Phrases are only ever written whole: an empty file is somebody else's
  // doing and is reported, not silently replaced.
  WriteText(folder + QStringLiteral(".passphrase"), "");
  QVERIFY_THROWS_EXCEPTION(TError, LoadOrCreatePassPhrase(folder));
  // The empty file is left as it was.
  QCOMPARE(FileText(folder + QStringLiteral(".passphrase")), QString());
}

// Four threads race, twenty times, to create the phrase in an empty folder. Every thread must get
// the phrase that ended up in the file, and no temporary file may remain.
void TestStorage::concurrentFirstUseAgrees() {
  TTempHome home;
  const QString folder = GetSettingsFolder();
  for (int round = 0; round < 20; ++round) {
    QFile::remove(folder + QStringLiteral(".passphrase"));
    QString results[4];
    std::vector<std::thread> threads;
    for (QString &result : results)
      threads.emplace_back([&result, folder] { result = LoadOrCreatePassPhrase(folder); });
    for (std::thread &t : threads)
      t.join();
    for (const QString &result : results)
      QCOMPARE(result, results[0]);
    QCOMPARE(FileText(folder + QStringLiteral(".passphrase")), results[0]);
  }
  QCOMPARE(FilesIn(folder), QStringList{QStringLiteral(".passphrase")});
}

void TestStorage::leftoverTemporaryPhraseRemoved_data() {
  QTest::addColumn<bool>("phraseExists");
  QTest::newRow("phrase made before") << true;
  QTest::newRow("phrase made now") << false;
}

// A process killed between writing its temporary phrase file and naming it
// leaves that file; the next start removes it, whichever phrase won.
void TestStorage::leftoverTemporaryPhraseRemoved() {
  QFETCH(bool, phraseExists);
  TTempHome home;
  const QString folder = GetSettingsFolder();
  if (phraseExists)
    WriteText(folder + QStringLiteral(".passphrase"), "kept phrase");
  // A leftover has the phrase file's name plus a six-character suffix; the unrelated file with a
  // similar name must stay.
  WriteText(folder + QStringLiteral(".passphrase.3f9a0c"), "cut short");
  WriteText(folder + QStringLiteral("passphrase.txt"), "not ours");
  const QString phrase = LoadOrCreatePassPhrase(folder);
  // An existing phrase is kept; otherwise a new one is made, and the leftover's text is not used.
  QCOMPARE(phrase == QStringLiteral("kept phrase"), phraseExists);
  QCOMPARE(FileText(folder + QStringLiteral(".passphrase")), phrase);
  QCOMPARE(FilesIn(folder),
           (QStringList{QStringLiteral(".passphrase"), QStringLiteral("passphrase.txt")}));
}

void TestStorage::accountRoundTrip() {
  TTempHome home;
  TAccountItemData a = SampleAccount(QStringLiteral("Home mail"));
  // The file name is the upper-case GUID, " - " and the item name, in the account items folder.
  AddAccountItem(a);
  QCOMPARE(a.FileName,
           GetAccountItemsFolder() + GUIDToString(a.GUID) + QStringLiteral(" - Home mail.vdrai"));
  const QString text = FileText(a.FileName);
  // The login name and the password are both stored encrypted, so neither appears as plain text.
  QVERIFY(!text.contains(QStringLiteral("s3cret")));
  QVERIFY(!text.contains(QStringLiteral("@example")));
  // The stored value is exactly EncryptString under the user's pass phrase, which the fixed IV
  // makes repeatable.
  QVERIFY(text.contains(QStringLiteral("Server host login password=") +
                        EncryptString(a.Password, PassPhrase())));

  const auto loaded = LoadAccountItem(a.FileName);
  QCOMPARE(loaded->GUID, a.GUID);
  QCOMPARE(loaded->FileName, a.FileName);
  QCOMPARE(loaded->ItemName, a.ItemName);
  QCOMPARE(loaded->HostName, a.HostName);
  QCOMPARE(loaded->Port, a.Port);
  QCOMPARE(loaded->LoginName, a.LoginName);
  QCOMPARE(loaded->Password, a.Password);
  QCOMPARE(loaded->Security, a.Security);
  QCOMPARE(loaded->SSLMethod, a.SSLMethod);
  QCOMPARE(loaded->ServerType, a.ServerType);
  // SampleAccount does not set this, so the loaded value shows the default.
  QCOMPARE(loaded->ImapIdle, false);

  // The push switch is kept for IMAP accounts and means nothing for POP3.
  a.ServerType = asIMAP;
  a.ImapIdle = true;
  EditAccountItem(a);
  QCOMPARE(LoadAccountItem(a.FileName)->ImapIdle, true);
  QVERIFY(FileText(a.FileName).contains(QStringLiteral("IMAP IDLE=1")));
  a.ServerType = asPOP3;
  EditAccountItem(a);
  // Stored as true before, it reads as false once the account is POP3.
  QCOMPARE(LoadAccountItem(a.FileName)->ImapIdle, false);

  // Empty secrets are stored as empty values and come back empty.
  a.LoginName.clear();
  a.Password.clear();
  EditAccountItem(a);
  const TIniFile ini(a.FileName);
  // The key is written even with an empty value, so ReadString returns that empty value, not its
  // "missing" default.
  QVERIFY(ini.ValueExists(QStringLiteral("Settings"), QStringLiteral("Server host login name")));
  QCOMPARE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Server host login password"),
                          QStringLiteral("missing")),
           QString());
  QCOMPARE(LoadAccountItem(a.FileName)->Password, QString());
}

void TestStorage::namingAndSanitising() {
  TTempHome home;
  QCOMPARE(SanitizeFileName(QStringLiteral("*<>\"\\/:|?x y.z")), QStringLiteral("_________x y.z"));
  TAccountItemData a = SampleAccount(QStringLiteral("a/b:c?"));
  AddAccountItem(a);
  QCOMPARE(QFileInfo(a.FileName).fileName(),
           GUIDToString(a.GUID) + QStringLiteral(" - a_b_c_.vdrai"));
  // Only the file name is sanitised; the name inside the file is kept as typed.
  QCOMPARE(LoadAccountItem(a.FileName)->ItemName, QStringLiteral("a/b:c?"));

  TAccountItemData unnamed = SampleAccount(QString());
  AddAccountItem(unnamed);
  // An empty name still gets the " - " separator, with nothing before ".vdrai".
  QCOMPARE(QFileInfo(unnamed.FileName).fileName(),
           GUIDToString(unnamed.GUID) + QStringLiteral(" - .vdrai"));
  QCOMPARE(LoadAccountItem(unnamed.FileName)->ItemName, QString());
}

void TestStorage::accountDefaults() {
  TTempHome home;
  const QString empty = GetAccountItemsFolder() + QStringLiteral("empty.vdrai");
  WriteText(empty, "not an ini file at all\n");
  // A file with no readable keys loads without error, and every field takes its reading default.
  const auto fromFile = LoadAccountItem(empty);
  QCOMPARE(fromFile->ItemName, QStringLiteral("Unnamed"));
  QCOMPARE(fromFile->GUID, EmptyGUID);
  QCOMPARE(fromFile->HostName, QStringLiteral("Error"));
  QCOMPARE(fromFile->Port, 995);
  QCOMPARE(fromFile->LoginName, QString());
  QCOMPARE(fromFile->Security, asNone);
  QCOMPARE(fromFile->SSLMethod, sslvSSLv3);
  QCOMPARE(fromFile->ServerType, asPOP3);

  // The outgoing account: read from the settings file into a given record.
  const QString settings = GetSettingsFileNameFor(QStringLiteral("vandrel"));
  WriteText(settings, "[Settings]\nServer host name=smtp.example.test\n");
  TAccountItemData outgoing;
  outgoing.FileName = settings;
  // The two-argument form fills a given record and keeps its FileName. Its defaults differ: port
  // 465 instead of 995, and an empty host rather than "Error" when the file is missing.
  LoadAccountItem(settings, outgoing);
  QCOMPARE(outgoing.FileName, settings);
  QCOMPARE(outgoing.ItemName, QStringLiteral("Unnamed"));
  QCOMPARE(outgoing.HostName, QStringLiteral("smtp.example.test"));
  QCOMPARE(outgoing.Port, 465);
  QCOMPARE(outgoing.GUID, EmptyGUID);
  QCOMPARE(outgoing.SSLMethod, sslvSSLv3);
  TAccountItemData none;
  LoadAccountItem(GetSettingsFolder() + QStringLiteral("missing.ini"), none);
  QCOMPARE(none.HostName, QString());
  QCOMPARE(none.Port, 465);
}

void TestStorage::enumerationsWithoutRangeCheck() {
  TTempHome home;
  const QString path = GetAccountItemsFolder() + QStringLiteral("odd.vdrai");
  // Section and key names match regardless of case, "$09" reads as 9, and numbers outside the
  // known values go into the enumerations as they are.
  WriteText(path, "[settings]\nserver type=7\nServer SSL method=$09\nServer host security=2\n");
  const auto a = LoadAccountItem(path);
  QCOMPARE(int(a->ServerType), 7);
  QCOMPARE(int(a->SSLMethod), 9);
  QCOMPARE(int(a->Security), 2);
  QVERIFY(a->ServerType != asPOP3 && a->ServerType != asIMAP);
}

// Files written before STARTTLS existed (0, 1) keep their meaning, 2 is
// STARTTLS, and a value this program does not know reads as the default.
void TestStorage::securityValues_data() {
  QTest::addColumn<QByteArray>("stored");
  QTest::addColumn<int>("loaded");
  QTest::newRow("0 plain") << QByteArray("0") << int(asNone);
  QTest::newRow("1 SSL/TLS") << QByteArray("1") << int(asSSLTLS);
  QTest::newRow("2 STARTTLS") << QByteArray("2") << int(asSTARTTLS);
  QTest::newRow("3 unknown") << QByteArray("3") << int(asNone);
  // 258 reads as the default, not as STARTTLS, although 258 mod 256 is 2.
  QTest::newRow("258 wraps to 2 in a byte") << QByteArray("258") << int(asNone);
  QTest::newRow("-1") << QByteArray("-1") << int(asNone);
  QTest::newRow("not a number") << QByteArray("tls") << int(asNone);
}

void TestStorage::securityValues() {
  QFETCH(QByteArray, stored);
  QFETCH(int, loaded);
  TTempHome home;
  const QString path = GetAccountItemsFolder() + QStringLiteral("sec.vdrai");
  WriteText(path, "[Settings]\nServer host security=" + stored + "\n");
  QCOMPARE(int(LoadAccountItem(path)->Security), loaded);
  TAccountItemData outgoing;
  // The outgoing form reads the same key the same way.
  LoadAccountItem(path, outgoing);
  QCOMPARE(int(outgoing.Security), loaded);

  // What is loaded is written back as its number.
  TAccountItemData a = SampleAccount(QStringLiteral("sec"));
  // A value stored and loaded back must keep its number, e.g. 2 for STARTTLS.
  a.Security = static_cast<TAccountSecurity>(loaded);
  AddAccountItem(a);
  QCOMPARE(int(LoadAccountItem(a.FileName)->Security), loaded);
}

void TestStorage::longSecretsRoundTrip_data() {
  QTest::addColumn<int>("units");
  QTest::addColumn<int>("storedLength");
  // Each unit is two bytes, padded up to the next block, or by a whole extra block when already
  // full. 759 units are 1518 bytes, padded to 1520: 507 base64 groups, 2028 characters. 760 units
  // are 1520 bytes, grown to 1536: 2048 characters. 3000 units are 6000 bytes, padded to 6016:
  // 8024 characters.
  QTest::newRow("759 units") << 759 << 2028;
  QTest::newRow("760 units") << 760 << 2048;
  QTest::newRow("3000 units") << 3000 << 8024;
}

void TestStorage::longSecretsRoundTrip() {
  QFETCH(int, units);
  QFETCH(int, storedLength);
  TTempHome home;
  TAccountItemData a = SampleAccount(QStringLiteral("long"));
  a.Password = QString(units, u'p');
  AddAccountItem(a);
  const QString stored =
      TIniFile(a.FileName)
          .ReadString(QStringLiteral("Settings"), QStringLiteral("Server host login password"), {});
  QCOMPARE(stored.size(), storedLength);
  // The long value must come back whole through the ini file.
  QCOMPARE(LoadAccountItem(a.FileName)->Password, a.Password);
}

void TestStorage::badAccountFilesSkipped() {
  TTempHome home;
  const QString folder = GetAccountItemsFolder();
  TAccountItemData good1 = SampleAccount(QStringLiteral("one"));
  TAccountItemData good2 = SampleAccount(QStringLiteral("two"));
  AddAccountItem(good1);
  AddAccountItem(good2);
  // The bad GUID file is reported with the conversion message; "AAAA" decodes to 3 bytes, which
  // cannot be decrypted.
  WriteText(folder + QStringLiteral("0 bad guid.vdrai"),
            "[Settings]\nAccount item GUID=nonsense\n");
  WriteText(folder + QStringLiteral("1 bad secret.vdrai"),
            "[Settings]\nServer host login password=AAAA\n");
  // The .txt file and the folder named folder.vdrai are neither loaded nor reported as skipped.
  WriteText(folder + QStringLiteral("not an account.txt"), "[Settings]\n");
  QDir(folder).mkdir(QStringLiteral("folder.vdrai"));

  const TLoadedAccounts loaded = LoadAccountItems();
  // Items come in file-name order, as the comparison with the sorted list checks; skipped files
  // also come in name order, "0 bad guid" before "1 bad secret".
  QCOMPARE(loaded.Items.size(), size_t(2));
  QStringList loadedFiles{loaded.Items[0]->FileName, loaded.Items[1]->FileName};
  QStringList expected{good1.FileName, good2.FileName};
  expected.sort();
  QCOMPARE(loadedFiles, expected);
  QCOMPARE(loaded.Skipped.size(), size_t(2));
  QCOMPARE(loaded.Skipped[0].FileName, folder + QStringLiteral("0 bad guid.vdrai"));
  QCOMPARE(loaded.Skipped[0].Error, QStringLiteral("'nonsense' is not a valid GUID value"));
  QCOMPARE(loaded.Skipped[1].FileName, folder + QStringLiteral("1 bad secret.vdrai"));
  QVERIFY(
      loaded.Skipped[1].Error.startsWith(QStringLiteral("The stored text cannot be decrypted")));
}

// A password account's file has none of the sign-in keys; a token account
// stores them, the refresh token encrypted exactly as the password is, and
// an older reader still finds a whole password account (its nine keys).
void TestStorage::signInRoundTrip() {
  TTempHome home;
  TAccountItemData a = SampleAccount(QStringLiteral("Token mail"));
  AddAccountItem(a);
  QVERIFY(!FileText(a.FileName).contains(QStringLiteral("Sign-in")));
  QVERIFY(!FileText(a.FileName).contains(QStringLiteral("OAuth2")));

  a.Password.clear();
  a.SignInMethod = smOAuth2;
  a.OAuth.Provider = QStringLiteral("custom");
  a.OAuth.AuthorizationEndpoint = QStringLiteral("https://id.example/authorize");
  a.OAuth.TokenEndpoint = QStringLiteral("https://id.example/token");
  a.OAuth.ClientId = QStringLiteral("client-1");
  a.OAuth.Scope = QStringLiteral("mail offline");
  a.OAuth.RefreshToken = QStringLiteral("refresh-Secret-123");
  a.OAuth.Mechanism = QStringLiteral("OAUTHBEARER");
  EditAccountItem(a);
  const QString text = FileText(a.FileName);
  QVERIFY(!text.contains(QStringLiteral("refresh-Secret-123")));
  QVERIFY(text.contains(QStringLiteral("OAuth2 refresh token=") +
                        EncryptString(a.OAuth.RefreshToken, PassPhrase())));
  // Method 1 is what is stored for OAuth2.
  QVERIFY(text.contains(QStringLiteral("Sign-in method=1")));
  QVERIFY(text.contains(QStringLiteral("OAuth2 provider=custom")));
  const auto loaded = LoadAccountItem(a.FileName);
  QCOMPARE(loaded->SignInMethod, smOAuth2);
  QVERIFY(loaded->OAuth == a.OAuth);
  QCOMPARE(loaded->LoginName, a.LoginName);
  const TIniFile ini(a.FileName);
  // All nine password-account keys are present even for a token account.
  for (const char *key : {"Account item name", "Account item GUID", "Server host name",
                          "Server port", "Server host login name", "Server host login password",
                          "Server host security", "Server SSL method", "Server type"})
    QVERIFY2(ini.ValueExists(QStringLiteral("Settings"), QLatin1String(key)), key);

  // Back to the password: the provider's settings stay for the next switch.
  a.SignInMethod = smPassword;
  EditAccountItem(a);
  QCOMPARE(LoadAccountItem(a.FileName)->SignInMethod, smPassword);
  QCOMPARE(LoadAccountItem(a.FileName)->OAuth.ClientId, QStringLiteral("client-1"));
  // A method this program does not know is a password account.
  TIniFile(a.FileName)
      .WriteInteger(QStringLiteral("Settings"), QStringLiteral("Sign-in method"), 7);
  QCOMPARE(LoadAccountItem(a.FileName)->SignInMethod, smPassword);
}

void TestStorage::renameOnEdit() {
  TTempHome home;
  TAccountItemData a = SampleAccount(QStringLiteral("Home"));
  AddAccountItem(a);
  const QString oldFile = a.FileName;
  const QUuid guid = a.GUID;
  QFile extra(oldFile);
  // An extra section is appended by hand to the old file.
  QVERIFY(extra.open(QIODevice::Append));
  extra.write("\n[Other]\nExtra=1\n");
  extra.close();
  a.ItemName = QStringLiteral("Work");
  a.Port = 110;
  EditAccountItem(a);
  QVERIFY(!QFileInfo::exists(oldFile));
  // The moved file holds exactly what a save into a new file writes.
  TAccountItemData fresh = a;
  fresh.FileName = home.Path() + QStringLiteral("/fresh.vdrai");
  SaveAccountItem(fresh);
  // The extra section is gone, so the rename writes a fresh file rather than carrying the old
  // file's other keys along.
  QCOMPARE(FileText(a.FileName), FileText(fresh.FileName));
  QCOMPARE(a.FileName,
           GetAccountItemsFolder() + GUIDToString(guid) + QStringLiteral(" - Work.vdrai"));
  // Only the new file is left.
  QCOMPARE(FilesIn(GetAccountItemsFolder()), QStringList{QFileInfo(a.FileName).fileName()});
  const auto loaded = LoadAccountItem(a.FileName);
  QCOMPARE(loaded->GUID, guid);
  QCOMPARE(loaded->ItemName, QStringLiteral("Work"));
  QCOMPARE(loaded->Port, 110);
}

void TestStorage::failedEditKeepsTheOldFile() {
  TTempHome home;
  TAccountItemData a = SampleAccount(QStringLiteral("Keep me"));
  AddAccountItem(a);
  const QString oldFile = a.FileName;
  const QString oldText = FileText(oldFile);
  // A name too long for the file system makes the new file impossible to write.
  a.ItemName = QString(300, u'n');
  // The edit throws TWriteError and leaves FileName, the old text and the folder as they were.
  QVERIFY_THROWS_EXCEPTION(TWriteError, EditAccountItem(a));
  QCOMPARE(a.FileName, oldFile);
  QCOMPARE(FileText(oldFile), oldText);
  QCOMPARE(FilesIn(GetAccountItemsFolder()), QStringList{QFileInfo(oldFile).fileName()});
  QCOMPARE(LoadAccountItem(oldFile)->ItemName, QStringLiteral("Keep me"));

  TNotifyItemData n = *SampleNotify(QStringLiteral("rule"), a.GUID);
  AddNotificationItem(n);
  const QString oldRule = n.FileName;
  n.ItemName = QString(300, u'r');
  // Notification items behave the same way.
  QVERIFY_THROWS_EXCEPTION(TWriteError, EditNotificationItem(n));
  QCOMPARE(n.FileName, oldRule);
  QCOMPARE(LoadNotificationItem(oldRule, a.GUID)->ItemName, QStringLiteral("rule"));
}

// A copied file may already hold the new name: it is updated in place (its
// other keys stay) and the old file goes.
void TestStorage::renameOntoTakenName() {
  TTempHome home;
  TAccountItemData a = SampleAccount(QStringLiteral("Home"));
  AddAccountItem(a);
  const QString oldFile = a.FileName;
  const QString taken = BuildAccountFileName(a.GUID, QStringLiteral("Work"));
  QVERIFY(QFile::copy(oldFile, taken));
  QFile extra(taken);
  QVERIFY(extra.open(QIODevice::Append));
  // The copy's extra section must survive the edit, showing that the copy was updated, not
  // replaced.
  extra.write("[Other]\nExtra=1\n");
  extra.close();
  a.ItemName = QStringLiteral("Work");
  a.Port = 110;
  EditAccountItem(a);
  // The record now points at the copy.
  QCOMPARE(a.FileName, taken);
  QCOMPARE(FilesIn(GetAccountItemsFolder()), QStringList{QFileInfo(taken).fileName()});
  QCOMPARE(LoadAccountItem(taken)->Port, 110);
  QCOMPARE(TIniFile(taken).ReadString(QStringLiteral("Other"), QStringLiteral("Extra"), QString()),
           QStringLiteral("1"));
}

void TestStorage::deleteAccountTakesItsNotifications() {
  TTempHome home;
  TAccountItemData a = SampleAccount(QStringLiteral("gone"));
  TAccountItemData b = SampleAccount(QStringLiteral("stays"));
  AddAccountItem(a);
  AddAccountItem(b);
  auto ownA = SampleNotify(QStringLiteral("of a"), a.GUID);
  auto ownB = SampleNotify(QStringLiteral("of b"), b.GUID);
  auto global = SampleNotify(QStringLiteral("global"), EmptyGUID);
  for (TNotifyItemData *n : {ownA.get(), ownB.get(), global.get()})
    AddNotificationItem(*n);

  // The returned list is empty, so no file was skipped.
  QVERIFY(DeleteAccountItem(a).empty());
  QVERIFY(!QFileInfo::exists(a.FileName));
  // The account's own notification goes with it; b's and the global one stay.
  QVERIFY(!QFileInfo::exists(ownA->FileName));
  QVERIFY(QFileInfo::exists(b.FileName));
  QVERIFY(QFileInfo::exists(ownB->FileName));
  QVERIFY(QFileInfo::exists(global->FileName));
}

void TestStorage::notificationRoundTripAndDefaults() {
  TTempHome home;
  const auto created = TNotifyItemData::Create();
  // The creation defaults checked below are those for a system that is not Windows 10 or later,
  // which the test requires first.
  QVERIFY(!IsWindows10OrLater());
  QVERIFY(created->PlaySound);
  QVERIFY(created->PopUpBalloon);
  QVERIFY(!created->SendEMail && !created->RunCommand && !created->AudioLoop);
  QVERIFY(created->GUID.isNull() && created->ItemName.isEmpty());

  const QUuid account = CreateGUID();
  TNotifyItemData n = *SampleNotify(QStringLiteral("Boss: urgent?"), account);
  n.Subject = QStringLiteral("Urgent");
  n.Sender = QString();
  n.PlaySound = false;
  n.AudioFileName = QStringLiteral("/home/me/ding.wav");
  n.AudioLoop = true;
  n.PopUpBalloon = false;
  n.SendEMail = true;
  n.RunCommand = true;
  n.RunCommandString = QStringLiteral("\"/usr/bin/notify me\" --now");
  AddNotificationItem(n);
  QCOMPARE(QFileInfo(n.FileName).fileName(),
           GUIDToString(n.GUID) + QStringLiteral(" - Boss_ urgent_.vdrni"));
  // The section is named "Paremeters" as written, and the item name is its first key.
  QVERIFY(FileText(n.FileName).startsWith(QStringLiteral("[Paremeters]\nNotification item name=")));
  // An empty sender is written as an empty value.
  QVERIFY(FileText(n.FileName).contains(QStringLiteral("\nSender=\n")));

  // Loading filters by owner: an item of another account comes back as nullptr, not as an error.
  QVERIFY(LoadNotificationItem(n.FileName, EmptyGUID) == nullptr);
  const auto loaded = LoadNotificationItem(n.FileName, account);
  QVERIFY(loaded);
  QCOMPARE(loaded->FileName, n.FileName);
  QCOMPARE(loaded->ItemName, n.ItemName);
  QCOMPARE(loaded->GUID, n.GUID);
  QCOMPARE(loaded->AccountGUID, account);
  QCOMPARE(loaded->Subject, n.Subject);
  QCOMPARE(loaded->Sender, QString());
  QCOMPARE(loaded->PlaySound, false);
  QCOMPARE(loaded->AudioFileName, n.AudioFileName);
  QCOMPARE(loaded->AudioLoop, true);
  QCOMPARE(loaded->PopUpBalloon, false);
  QCOMPARE(loaded->SendEMail, true);
  QCOMPARE(loaded->RunCommand, true);
  QCOMPARE(loaded->RunCommandString, n.RunCommandString);

  // A file with none of the keys is a global item with the reading defaults.
  const QString bare = GetNotificationItemsFolder() + QStringLiteral("bare.vdrni");
  WriteText(bare, "");
  const auto defaults = LoadNotificationItem(bare, EmptyGUID);
  QVERIFY(defaults);
  QCOMPARE(defaults->ItemName, QStringLiteral("Unnamed"));
  QCOMPARE(defaults->GUID, EmptyGUID);
  QVERIFY(defaults->PlaySound && defaults->PopUpBalloon);
  QVERIFY(!defaults->AudioLoop && !defaults->SendEMail && !defaults->RunCommand);
  QVERIFY(defaults->Subject.isEmpty() && defaults->Sender.isEmpty());
}

void TestStorage::loadNotifyItemsFiltersAndSkips() {
  TTempHome home;
  TNotifyItems items;
  // An empty folder yields no items and no skipped files.
  QVERIFY(LoadNotifyItems(items, EmptyGUID).empty());
  QVERIFY(items.empty());

  const QUuid account = CreateGUID();
  std::vector<std::unique_ptr<TNotifyItemData>> made;
  for (const QUuid &owner : {EmptyGUID, account, EmptyGUID}) {
    made.push_back(SampleNotify(QStringLiteral("same name"), owner));
    AddNotificationItem(*made.back());
  }
  // Three items share one name but get different files, because the GUID is part of the name.
  QVERIFY(made[0]->FileName != made[2]->FileName);
  const QString folder = GetNotificationItemsFolder();
  WriteText(folder + QStringLiteral("bad.vdrni"), "[Paremeters]\nAccount item GUID=\n");
  // The first file has an empty account GUID. The second has no account GUID, so it counts as
  // global, and a broken item GUID.
  WriteText(folder + QStringLiteral("bad item guid.vdrni"), "[Paremeters]\nItem GUID={123}\n");

  // A stale entry proves the list is cleared before loading.
  items.push_back(TNotifyItemData::Create()); // emptied first
  const std::vector<TSkippedFile> skipped = LoadNotifyItems(items, EmptyGUID);
  QCOMPARE(items.size(), size_t(2));
  QStringList files{items[0]->FileName, items[1]->FileName};
  QStringList expected{made[0]->FileName, made[2]->FileName};
  expected.sort();
  QCOMPARE(files, expected);
  QCOMPARE(skipped.size(), size_t(2));
  // Sorted by file name: "bad item guid" comes before "bad.".
  QCOMPARE(skipped[0].Error, QStringLiteral("'{123}' is not a valid GUID value"));
  QCOMPARE(skipped[1].Error, QStringLiteral("'' is not a valid GUID value"));

  // Filtered by the account, the file with the empty account GUID is still skipped. The file with
  // the broken item GUID is not reported: it belongs to EmptyGUID and is left out before its item
  // GUID is read.
  QVERIFY(LoadNotifyItems(items, account).size() == 1); // the bad account GUID again
  QCOMPARE(items.size(), size_t(1));
  QCOMPARE(items[0]->FileName, made[1]->FileName);
}

void TestStorage::deleteAllGlobalsLeavesTheRest() {
  TTempHome home;
  TAccountItemData a = SampleAccount(QStringLiteral("account"));
  AddAccountItem(a);
  auto g1 = SampleNotify(QStringLiteral("g1"), EmptyGUID);
  auto g2 = SampleNotify(QStringLiteral("g2"), EmptyGUID);
  auto own = SampleNotify(QStringLiteral("own"), a.GUID);
  for (TNotifyItemData *n : {g1.get(), g2.get(), own.get()})
    AddNotificationItem(*n);
  const QString unsure = GetNotificationItemsFolder() + QStringLiteral("unsure.vdrni");
  // A file whose owner cannot be read is neither deleted nor treated as global.
  WriteText(unsure, "[Paremeters]\nAccount item GUID=garbled\n");

  // Deletes every global notification file; other accounts' items and the account file remain, and
  // only the unreadable file is reported.
  const std::vector<TSkippedFile> skipped = DeleteAllNotificationSettingsFiles(EmptyGUID);
  QCOMPARE(skipped.size(), size_t(1));
  QCOMPARE(skipped[0].FileName, unsure);
  QStringList left = FilesIn(GetNotificationItemsFolder());
  QStringList expected{QFileInfo(own->FileName).fileName(), QStringLiteral("unsure.vdrni")};
  expected.sort();
  QCOMPARE(left, expected);
  QVERIFY(QFileInfo::exists(a.FileName));
}

void TestStorage::notificationRenameOnEdit() {
  TTempHome home;
  auto n = SampleNotify(QStringLiteral("before"), EmptyGUID);
  AddNotificationItem(*n);
  const QString oldFile = n->FileName;
  n->ItemName = QStringLiteral("after");
  n->Subject = QStringLiteral("invoice");
  EditNotificationItem(*n);
  // Renaming a notification removes the old file, leaving only the one under the new name.
  QVERIFY(!QFileInfo::exists(oldFile));
  QCOMPARE(FilesIn(GetNotificationItemsFolder()), QStringList{QFileInfo(n->FileName).fileName()});
  const auto loaded = LoadNotificationItem(n->FileName, EmptyGUID);
  QCOMPARE(loaded->GUID, n->GUID);
  QCOMPARE(loaded->Subject, QStringLiteral("invoice"));

  DeleteNotificationItem(*n);
  // Deleting the item empties the folder.
  QVERIFY(FilesIn(GetNotificationItemsFolder()).isEmpty());
}

QTEST_GUILESS_MAIN(TestStorage)
#include "test_storage.moc"
