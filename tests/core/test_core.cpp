/*
 * Exercises the INI reader and writer, the settings-folder helpers, the program and send settings,
 * and the removal of stale save files, each as a Qt test slot run under a GUI-less test main. INI
 * cases write raw bytes into a fresh temporary directory, open a TIniFile on that path and compare
 * what its read or write methods give with expected values or with the bytes on disk. Writes are
 * checked both one at a time and batched between BeginUpdate and EndUpdate, and the two must leave
 * identical files. Failures are forced in two ways: a regular file sits where a folder should be,
 * or the file-size limit is lowered. Settings-folder cases build their expected paths from a
 * TTempHome instance.
 */
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/ProgramSettings.h"
#include "core/SettingsFolder.h"
#include "core/StaleSaveFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Replaces the file's whole content. QVERIFY and QCOMPARE return only from this void helper, so a
// failed open or a short write marks the current test failed while the caller keeps running.
void WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Returns an empty array for a missing or unreadable file, so a comparison against expected bytes
// fails instead of aborting the test.
QByteArray ReadBytes(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a UTF-16 little-endian file image: the FF FE byte-order mark followed by the encoded
// text. Characters outside the BMP become surrogate pairs, as in the emoji rows below.
QByteArray Utf16LeWithBom(const QString &text) {
  QStringEncoder encoder(QStringEncoder::Utf16LE);
  return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(text));
}

// Lowers the file-size limit so that writing a larger file fails with EFBIG,
// which even root cannot override.
class TFileSizeLimit {
public:
  // Saves the old limit and the old SIGXFSZ disposition before changing anything, so the
  // destructor can restore both. SIGXFSZ must be ignored because its default action ends the
  // process; once it is ignored, the oversized write just fails. Only the soft limit is lowered,
  // so the hard limit is untouched and raising the soft limit back is allowed.
  explicit TFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the handler, so no write can exceed the low limit once the default,
  // process-ending SIGXFSZ action is back.
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  // The disposition std::signal returned, reinstated on destruction.
  void (*FOldHandler)(int);
};

} // namespace

// Each private slot is one test. A slot named X_data supplies rows, and QTest calls slot X once
// per row.
class TestCore : public QObject {
  Q_OBJECT

private slots:
  void iniRead_data();
  void iniRead();
  void readingNeverCreatesAFile();
  void writeKeepsTheRestOfTheFile();
  void writtenValuesReadBackUnchanged_data();
  void writtenValuesReadBackUnchanged();
  void refusedWriteRaises();
  void failedWriteLeavesTheOldFileWhole();
  void updateWritesTheSameTextOnce_data();
  void updateWritesTheSameTextOnce();
  void updateWritesNothingUntilItEnds();

  void settingsFolderIsCreatedPrivate();
  void settingsFileIsNamedAfterTheExecutable();
  void settingsFolderOverride();
  void settingsFolderFailureGivesEmptyText();

  void programSettingsLoad_data();
  void programSettingsLoad();
  void programSettingsDefaultsWhenMissing();
  void programSettingsSaveOrderAndMaximized();
  void sendSettingsRoundTrip();
  void staleSaveFiles_data();
  void staleSaveFiles();
};

// Each row gives the file bytes, the section and key to look up, the reader to call, the default
// passed in and the expected result. Numbers and booleans travel as text and are converted with
// toInt in iniRead.
void TestCore::iniRead_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("kind"); // string, int or bool
  QTest::addColumn<QString>("def");
  QTest::addColumn<QString>("expected");

  // 5000 characters, to show a value is read whole rather than cut at some fixed buffer size.
  const QByteArray longValue(5000, 'x');
  QTest::newRow("names ignore case") << QByteArray("[Settings]\nServer Port=110\n") << "sETTINGS"
                                     << "SERVER port"
                                     << "int"
                                     << "0"
                                     << "110";
  QTest::newRow("spaces trimmed") << QByteArray("[S]\n  k  =   a value \t\n") << "S"
                                  << "k"
                                  << "string"
                                  << "d"
                                  << "a value";
  QTest::newRow("double quotes removed") << QByteArray("[S]\nk= \" a b \" \n") << "S"
                                         << "k"
                                         << "string"
                                         << "d"
                                         << " a b ";
  QTest::newRow("single quotes removed") << QByteArray("[S]\nk='x'\n") << "S"
                                         << "k"
                                         << "string"
                                         << "d"
                                         << "x";
  // Only the outermost pair is stripped, so ""x"" comes back as "x".
  QTest::newRow("only one pair removed") << QByteArray("[S]\nk=\"\"x\"\"\n") << "S"
                                         << "k"
                                         << "string"
                                         << "d"
                                         << "\"x\"";
  // Quotes are removed only when both ends carry the same kind.
  QTest::newRow("mixed quotes kept") << QByteArray("[S]\nk=\"x'\n") << "S"
                                     << "k"
                                     << "string"
                                     << "d"
                                     << "\"x'";
  // A present key with an empty value yields the empty string, not the default, which tells it
  // apart from a missing key.
  QTest::newRow("empty value is not missing") << QByteArray("[S]\nk=\n") << "S"
                                              << "k"
                                              << "string"
                                              << "Unnamed"
                                              << "";
  QTest::newRow("missing key") << QByteArray("[S]\nother=1\n") << "S"
                               << "k"
                               << "string"
                               << "Unnamed"
                               << "Unnamed";
  // Lookups are confined to the named section, so k under [A] is not found when reading [S].
  QTest::newRow("key of another section") << QByteArray("[A]\nk=1\n[S]\n") << "S"
                                          << "k"
                                          << "string"
                                          << "d"
                                          << "d";
  QTest::newRow("comment line is no key") << QByteArray("[S]\n;k=1\n") << "S"
                                          << "k"
                                          << "string"
                                          << "d"
                                          << "d";
  // Names ignore case, so k and K are the same key, and the first occurrence wins.
  QTest::newRow("first of two keys") << QByteArray("[S]\nk=1\nK=2\n") << "S"
                                     << "k"
                                     << "string"
                                     << "d"
                                     << "1";
  QTest::newRow("long value read whole") << QByteArray("[S]\nk=" + longValue + "\n") << "S"
                                         << "k"
                                         << "string"
                                         << "d" << QString::fromLatin1(longValue);
  // The CR before each LF must not become part of the value, or 7 would fail to parse as an
  // integer and the default 0 would come back.
  QTest::newRow("CRLF lines") << QByteArray("[S]\r\nk=v\r\nn=7\r\n") << "S"
                              << "n"
                              << "int"
                              << "0"
                              << "7";
  // The UTF-8 mark must not stick to the first section name, and the multi-byte sequences must
  // decode to the expected accented text.
  QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[S]\nk=Gr\xC3\xBC\xC3\x9F"
                                                "e\n")
                                  << "S"
                                  << "k"
                                  << "string"
                                  << "d"
                                  << "Grüße";
  QTest::newRow("UTF-16LE with BOM")
      << Utf16LeWithBom(QStringLiteral("[S]\r\nk=Grüße \U0001F600\r\n")) << "S"
      << "k"
      << "string"
      << "d" << QStringLiteral("Grüße \U0001F600");
  // Both the $ and the 0x prefix select hexadecimal: $1F gives 31 and 0x0A gives 10.
  QTest::newRow("hex with $") << QByteArray("[S]\nk=$1F\n") << "S"
                              << "k"
                              << "int"
                              << "0"
                              << "31";
  QTest::newRow("hex with 0x") << QByteArray("[S]\nk=0x0A\n") << "S"
                               << "k"
                               << "int"
                               << "0"
                               << "10";
  // Hex is taken as 32 unsigned bits and reinterpreted as signed, so FFFFFFFF gives -1 rather than
  // being rejected as too large.
  QTest::newRow("hex full 32 bits") << QByteArray("[S]\nk=$FFFFFFFF\n") << "S"
                                    << "k"
                                    << "int"
                                    << "0"
                                    << "-1";
  QTest::newRow("negative decimal") << QByteArray("[S]\nk=-12\n") << "S"
                                    << "k"
                                    << "int"
                                    << "0"
                                    << "-12";
  QTest::newRow("quoted integer") << QByteArray("[S]\nk=\"42\"\n") << "S"
                                  << "k"
                                  << "int"
                                  << "0"
                                  << "42";
  // Unparsed trailing characters make the whole value invalid, so the default 5 comes back, not
  // 12.
  QTest::newRow("trailing junk") << QByteArray("[S]\nk=12abc\n") << "S"
                                 << "k"
                                 << "int"
                                 << "5"
                                 << "5";
  QTest::newRow("empty integer") << QByteArray("[S]\nk=\n") << "S"
                                 << "k"
                                 << "int"
                                 << "5"
                                 << "5";
  QTest::newRow("bare 0x") << QByteArray("[S]\nk=0x\n") << "S"
                           << "k"
                           << "int"
                           << "5"
                           << "5";
  // 2147483648 is one past INT_MAX and is rejected in decimal, while -2147483648, INT_MIN, is
  // accepted in the next row.
  QTest::newRow("too large") << QByteArray("[S]\nk=2147483648\n") << "S"
                             << "k"
                             << "int"
                             << "5"
                             << "5";
  QTest::newRow("smallest int") << QByteArray("[S]\nk=-2147483648\n") << "S"
                                << "k"
                                << "int"
                                << "5"
                                << "-2147483648";
  // Booleans are read as integers: any non-zero value is true and zero is false.
  QTest::newRow("bool 2 is true") << QByteArray("[S]\nk=2\n") << "S"
                                  << "k"
                                  << "bool"
                                  << "0"
                                  << "1";
  QTest::newRow("bool 0 is false") << QByteArray("[S]\nk=0\n") << "S"
                                   << "k"
                                   << "bool"
                                   << "1"
                                   << "0";
  // Defaults chosen so that neither "false" nor a word-reading parser passes.
  QTest::newRow("bool yes gives default") << QByteArray("[S]\nk=yes\n") << "S"
                                          << "k"
                                          << "bool"
                                          << "1"
                                          << "1";
  // As with yes, the word true is no integer, so the reader falls back to the default.
  QTest::newRow("bool true gives default") << QByteArray("[S]\nk=true\n") << "S"
                                           << "k"
                                           << "bool"
                                           << "0"
                                           << "0";
}

// Dispatches on kind to ReadString, ReadInteger or ReadBool. For bool rows the default and
// expected columns hold 0 or 1 and become bool by comparison with zero.
void TestCore::iniRead() {
  QFETCH(QByteArray, content);
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(QString, kind);
  QFETCH(QString, def);
  QFETCH(QString, expected);

  // Each row gets its own temporary directory, deleted with its contents when dir leaves scope.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("read.ini"));
  WriteBytes(path, content);
  // Declared const, so every read method used here must be callable on a const TIniFile.
  const TIniFile ini(path);
  if (kind == u"string")
    QCOMPARE(ini.ReadString(section, key, def), expected);
  else if (kind == u"int")
    QCOMPARE(ini.ReadInteger(section, key, def.toInt()), expected.toInt());
  else
    QCOMPARE(ini.ReadBool(section, key, def.toInt() != 0), expected.toInt() != 0);
}

// Reading a path whose folder does not exist returns the defaults and must create neither the file
// nor its parent folder.
void TestCore::readingNeverCreatesAFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("missing/none.ini"));
  const TIniFile ini(path);
  QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")),
           QStringLiteral("d"));
  QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), 9), 9);
  QVERIFY(!ini.ValueExists(QStringLiteral("S"), QStringLiteral("k")));
  QVERIFY(!QFileInfo::exists(path));
  QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

void TestCore::writeKeepsTheRestOfTheFile() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("w.ini"));
  // Starts from UTF-16 with CRLF line ends, to check that a single write re-encodes the whole
  // file.
  WriteBytes(path, Utf16LeWithBom(QStringLiteral("; kept comment\r\n[Other]\r\na=1\r\n\r\n"
                                                 "[Settings]\r\nKey=old\r\nb=2\r\n")));
  TIniFile ini(path);
  // Section and key match regardless of case, so this replaces Key=old in place rather than adding
  // a second entry. The stored name keeps its original spelling, as the Key= count below shows.
  ini.WriteString(QStringLiteral("SETTINGS"), QStringLiteral("key"), QStringLiteral("néw"));
  ini.WriteInteger(QStringLiteral("Settings"), QStringLiteral("c"), 3);
  // A section that does not exist yet is appended.
  ini.WriteBool(QStringLiteral("New section"), QStringLiteral("flag"), true);

  const QByteArray bytes = ReadBytes(path);
  // The rewritten file begins directly with the kept comment, with no BOM and with LF line ends.
  QVERIFY2(bytes.startsWith("; kept comment\n"), bytes.constData()); // UTF-8, no BOM
  QCOMPARE(bytes.count("Key="), 1);
  QCOMPARE(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("key"), {}),
           QStringLiteral("néw"));
  QCOMPARE(ini.ReadInteger(QStringLiteral("Other"), QStringLiteral("a"), 0), 1);
  QCOMPARE(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("b"), 0), 2);
  QCOMPARE(ini.ReadInteger(QStringLiteral("Settings"), QStringLiteral("c"), 0), 3);
  QVERIFY(ini.ReadBool(QStringLiteral("new SECTION"), QStringLiteral("FLAG"), false));
  // The new key joined its own section, not the end of the file.
  QVERIFY(bytes.indexOf("c=3") < bytes.indexOf("[New section]"));
  // Booleans are written as 1 or 0.
  QVERIFY(bytes.contains("flag=1\n"));

  // Writing creates the file and its section.
  TIniFile fresh(dir.filePath(QStringLiteral("fresh.ini")));
  // Writing to a path with no file creates a file holding just the section and the key, with a
  // final line end.
  fresh.WriteBool(QStringLiteral("S"), QStringLiteral("off"), false);
  QCOMPARE(ReadBytes(fresh.FileName()), QByteArray("[S]\noff=0\n"));
}

// Values the reader would otherwise change, since it trims spaces and strips one pair of enclosing
// quotes. Each must come back unchanged, so the writer has to store them in a form the reader
// undoes.
void TestCore::writtenValuesReadBackUnchanged_data() {
  QTest::addColumn<QString>("value");
  QTest::newRow("plain") << QStringLiteral("Home mail");
  // A null QString. The read passes "default", so an empty round trip also proves the key was
  // stored.
  QTest::newRow("empty") << QString();
  QTest::newRow("spaces at the ends") << QStringLiteral("  padded ");
  QTest::newRow("enclosing quotes") << QStringLiteral("'quoted'");
  QTest::newRow("inner quote") << QStringLiteral("say \"hi\" now");
  QTest::newRow("equals sign") << QStringLiteral("a=b");
  QTest::newRow("non-BMP") << QStringLiteral("\U0001F4E7 mail");
  QTest::newRow("long") << QString(3000, u'y');
}

void TestCore::writtenValuesReadBackUnchanged() {
  QFETCH(QString, value);
  QTemporaryDir dir;
  TIniFile ini(dir.filePath(QStringLiteral("v.ini")));
  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), value);
  QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("default")),
           value);
}

// A regular file named blocker stands where the folder should be, so the write fails. The error's
// message is built from the full path.
void TestCore::refusedWriteRaises() {
  QTemporaryDir dir;
  // A regular file where the folder should be stops the write even for root.
  WriteBytes(dir.filePath(QStringLiteral("blocker")), "x");
  const QString path = dir.filePath(QStringLiteral("blocker/s.ini"));
  TIniFile ini(path);
  // QFAIL is reached only if no TWriteError was thrown; any other exception type escapes the slot.
  try {
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("k"), 1);
    QFAIL("write did not raise");
  } catch (const TWriteError &e) {
    QCOMPARE(e.Message(), QStringLiteral("Unable to write to ") + path);
  }
}

// A write that fails partway must leave the earlier file intact, byte for byte, and must leave no
// extra file in the folder.
void TestCore::failedWriteLeavesTheOldFileWhole() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.ini"));
  TIniFile ini(path);
  ini.WriteString(QStringLiteral("S"), QStringLiteral("first"), QStringLiteral("kept"));
  const QByteArray before = ReadBytes(path);
  {
    // 4096 bytes admits the small existing file but not the 20000-character value, so the write
    // hits EFBIG. The limit ends with this block, before the file is read back.
    TFileSizeLimit limit(4096);
    QVERIFY_THROWS_EXCEPTION(
        TWriteError,
        ini.WriteString(QStringLiteral("S"), QStringLiteral("big"), QString(20000, u'z')));
  }
  QCOMPARE(ReadBytes(path), before);
  // Including hidden entries catches any leftover file, whatever its name.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QStringLiteral("a.ini")});
}

// Starting texts for comparing batched writes with single writes. A null array means no file is
// written beforehand, which is not the same as an empty file.
void TestCore::updateWritesTheSameTextOnce_data() {
  QTest::addColumn<QByteArray>("start"); // null: no file
  QTest::newRow("no file") << QByteArray();
  // A mixed-case section, a spaced key and runs of blank lines, which both write paths must handle
  // the same way.
  QTest::newRow("other sections") << QByteArray(
      "; note\n[Window]\nX=1\n\n[settings]\nserver port = 5\n\n\n[Tail]\nk=v\n");
  QTest::newRow("CRLF, no final line end") << QByteArray("[Settings]\r\nA=1\r\nB=2");
  QTest::newRow("UTF-16 with BOM")
      << Utf16LeWithBom(QStringLiteral("[Settings]\r\nName=Grüße\r\n"));
  QTest::newRow("Latin-1") << QByteArray("[Settings]\nName=Caf\xe9\n");
  // The same section appears twice, so both paths must agree on which occurrence gets updated.
  QTest::newRow("section twice") << QByteArray("[Settings]\nA=1\n[Other]\n[Settings]\nB=2\n");
  // Found by fuzzing: texts that one write-and-read cycle changed again.
  QTest::newRow("CR CR LF") << QByteArray("[Settings]\r\n; note\r\r\nA=1\r\r\r\n");
  // Three UTF-8 marks before the first section.
  QTest::newRow("mark repeated") << QByteArray(
      "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[Settings]\nA=1\n");
  QTest::newRow("UTF-16 mark repeated")
      << Utf16LeWithBom(QStringLiteral("\uFEFF\uFEFF[Settings]\r\nA=1\r\n"));
}

// An update must leave exactly the text the same writes made one by one leave.
void TestCore::updateWritesTheSameTextOnce() {
  QFETCH(QByteArray, start);
  QTemporaryDir dir;
  const QString single = dir.filePath(QStringLiteral("single.ini"));
  const QString batched = dir.filePath(QStringLiteral("batched.ini"));
  // Both files start identical, so any difference afterwards comes from the write path alone.
  if (!start.isNull()) {
    WriteBytes(single, start);
    WriteBytes(batched, start);
  }
  // Covers an existing key, a section named in another case, a new section, a value with a line
  // break, and an overwrite of the first key, so the last value of Name must win in both files.
  const auto writeAll = [](TIniFile &ini) {
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("Name"),
                    QStringLiteral(" Ünïcode "));
    ini.WriteInteger(QStringLiteral("SETTINGS"), QStringLiteral("Server port"), 995);
    ini.WriteString(QStringLiteral("New section"), QStringLiteral("Line"),
                    QStringLiteral("a\r\nb"));
    ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("B"), true);
    ini.WriteString(QStringLiteral("Settings"), QStringLiteral("Name"), QStringLiteral("'quoted'"));
  };
  TIniFile one(single);
  writeAll(one);
  TIniFile many(batched);
  // Between BeginUpdate and EndUpdate the writes are held, and EndUpdate stores them together.
  many.BeginUpdate();
  writeAll(many);
  many.EndUpdate();
  QCOMPARE(ReadBytes(batched), ReadBytes(single));
  // A read after EndUpdate reflects the last write to Name.
  QCOMPARE(many.ReadString(QStringLiteral("Settings"), QStringLiteral("Name"), QString()),
           QStringLiteral("'quoted'"));
}

// Nested updates, destruction inside an update and a failed EndUpdate must each leave the file on
// disk as it was before.
void TestCore::updateWritesNothingUntilItEnds() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.ini"));
  WriteBytes(path, "[S]\nk=old\n");
  const QString S = QStringLiteral("S");
  {
    TIniFile ini(path);
    ini.BeginUpdate();
    ini.WriteString(S, QStringLiteral("k"), QStringLiteral("new"));
    ini.BeginUpdate(); // nested: only the outermost end writes
    ini.WriteString(S, QStringLiteral("j"), QStringLiteral("2"));
    ini.EndUpdate();
    // Reads during an update see the pending values while the disk still holds the old text.
    QCOMPARE(ini.ReadString(S, QStringLiteral("k"), QString()), QStringLiteral("new"));
    QCOMPARE(ReadBytes(path), QByteArray("[S]\nk=old\n"));
    ini.EndUpdate();
    // The outermost EndUpdate writes both changes at once, with the new key placed after the
    // existing one.
    QCOMPARE(ReadBytes(path), QByteArray("[S]\nk=new\nj=2\n"));
  }
  {
    // Destroyed inside an update (an error on the way): nothing is written.
    TIniFile ini(path);
    ini.BeginUpdate();
    ini.WriteString(S, QStringLiteral("k"), QStringLiteral("lost"));
  }
  // The destructor drops the pending write.
  QCOMPARE(ReadBytes(path), QByteArray("[S]\nk=new\nj=2\n"));
  {
    TIniFile ini(path);
    ini.BeginUpdate();
    ini.WriteString(S, QStringLiteral("big"), QString(20000, u'z'));
    // The limit is set after the write is queued, so only the save in EndUpdate is affected.
    // Declared after ini, the limit is destroyed first, so the TIniFile destructor runs under the
    // restored limit.
    TFileSizeLimit limit(4096);
    QVERIFY_THROWS_EXCEPTION(TWriteError, ini.EndUpdate());
  }
  QCOMPARE(ReadBytes(path), QByteArray("[S]\nk=new\nj=2\n"));
  // No temporary file may remain after the failed save.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.ini"});
}

// GetSpecialFolderPath maps the local-app-data id to the temporary home's data folder and returns
// empty for the other id tried. Every folder created down to the settings folder must have mode
// 0700 exactly.
void TestCore::settingsFolderIsCreatedPrivate() {
  TTempHome home;
  QCOMPARE(GetSpecialFolderPath(CSIDL_LOCAL_APPDATA), home.DataHome());
  QCOMPARE(GetSpecialFolderPath(26), QString());
  const QString folder = GetSettingsFolder();
  QCOMPARE(folder, home.SettingsFolder());
  for (const QString &created : {home.Path() + QStringLiteral("/.local"), home.DataHome(),
                                 home.DataHome() + QStringLiteral("/Kestrune"), folder}) {
    QVERIFY2(QFileInfo(created).isDir(), qPrintable(created));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(created).constData(), &st), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so any extra bit
    // fails the check.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
  }
  // Subfolder paths end with a slash, and asking for them creates the folders, as the two checks
  // that follow show.
  QCOMPARE(GetAccountItemsFolder(), folder + QStringLiteral("Account items/"));
  QCOMPARE(GetNotificationItemsFolder(), folder + QStringLiteral("Notification items/"));
  QVERIFY(QFileInfo(folder + QStringLiteral("Account items")).isDir());
  QVERIFY(QFileInfo(folder + QStringLiteral("Notification items")).isDir());
}

// The default settings file takes the running executable's base name, here the test binary's. The
// path variant drops the directory, replaces any extension with .ini and keeps the case.
void TestCore::settingsFileIsNamedAfterTheExecutable() {
  TTempHome home;
  QCOMPARE(GetSettingsFileName(), home.SettingsFolder() + QStringLiteral("test_core.ini"));
  QCOMPARE(GetSettingsFileNameFor(QStringLiteral("/usr/bin/vandrel")),
           home.SettingsFolder() + QStringLiteral("vandrel.ini"));
  QCOMPARE(GetSettingsFileNameFor(QStringLiteral("Vandrel.exe")),
           home.SettingsFolder() + QStringLiteral("Vandrel.ini"));
}

// An override takes the place of the computed folder and gets a trailing slash, and the default
// folder is then not created. An empty override brings back the default.
void TestCore::settingsFolderOverride() {
  TTempHome home;
  SetSettingsFolderOverride(home.Path() + QStringLiteral("/elsewhere/deep"));
  QCOMPARE(GetSettingsFolder(), home.Path() + QStringLiteral("/elsewhere/deep/"));
  QCOMPARE(GetAccountItemsFolder(), home.Path() + QStringLiteral("/elsewhere/deep/Account items/"));
  QVERIFY(!QFileInfo::exists(home.SettingsFolder()));
  SetSettingsFolderOverride(QString());
  QCOMPARE(GetSettingsFolder(), home.SettingsFolder());
}

// A regular file in the XDG data path makes folder creation fail, and every derived path then
// comes back empty rather than pointing at a place that cannot be created.
void TestCore::settingsFolderFailureGivesEmptyText() {
  TTempHome home;
  WriteBytes(home.Path() + QStringLiteral("/file"), "x");
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.Path() + QStringLiteral("/file/share")));
  QCOMPARE(GetSettingsFolder(), QString());
  QCOMPARE(GetSettingsFileName(), QString());
  QCOMPARE(GetAccountItemsFolder(), QString());
}

// Each row gives the INI text and the expected minutes, seconds and no-splash flag after loading.
void TestCore::programSettingsLoad_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<int>("minutes");
  QTest::addColumn<int>("seconds");
  QTest::addColumn<bool>("noSplash");

  QTest::newRow("stored values") << QByteArray("[Settings]\nScan interval minutes=12\n"
                                               "Scan interval seconds=30\n[Window]\n"
                                               "No splash screen=1\n")
                                 << 12 << 30 << true;
  // Minutes are clamped to the range 1 to 60, and an unreadable value falls back to the default 5.
  QTest::newRow("minutes 0 -> 1") << QByteArray("[Settings]\nScan interval minutes=0\n") << 1 << 0
                                  << false;
  QTest::newRow("minutes 600 -> 60")
      << QByteArray("[Settings]\nScan interval minutes=600\n") << 60 << 0 << false;
  QTest::newRow("minutes not a number -> 5")
      << QByteArray("[Settings]\nScan interval minutes=ten\n") << 5 << 0 << false;
  QTest::newRow("minutes hex") << QByteArray("[Settings]\nScan interval minutes=0x0A\n") << 10 << 0
                               << false;
  // Seconds are clamped to the range 0 to 59.
  QTest::newRow("seconds 75 -> 59")
      << QByteArray("[Settings]\nScan interval seconds=75\n") << 5 << 59 << false;
  QTest::newRow("seconds -3 -> 0")
      << QByteArray("[Settings]\nScan interval seconds=-3\n") << 5 << 0 << false;
  // No splash follows ReadBool: any non-zero value is true, and a word gives the default, false.
  QTest::newRow("no splash 2 -> true")
      << QByteArray("[Window]\nNo splash screen=2\n") << 5 << 0 << true;
  QTest::newRow("no splash yes -> false")
      << QByteArray("[Window]\nNo splash screen=yes\n") << 5 << 0 << false;
}

void TestCore::programSettingsLoad() {
  QFETCH(QByteArray, content);
  QFETCH(int, minutes);
  QFETCH(int, seconds);
  QFETCH(bool, noSplash);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("vandrel.ini"));
  WriteBytes(path, content);
  const TIniFile ini(path);
  // Loading over a default-constructed TProgramSettings gives 5 minutes, 0 seconds and no-splash
  // false for keys the file lacks.
  const TProgramSettings s = TProgramSettings::Load(ini, TProgramSettings());
  QCOMPARE(s.ScanIntervalMinutes, minutes);
  QCOMPARE(s.ScanIntervalSeconds, seconds);
  QCOMPARE(s.NoSplash, noSplash);
  // ReadNoSplash must agree with the full load.
  QCOMPARE(ReadNoSplash(ini), noSplash);
}

// Values missing from the file come from the defaults argument, and reading must not create the
// file.
void TestCore::programSettingsDefaultsWhenMissing() {
  QTemporaryDir dir;
  const TIniFile ini(dir.filePath(QStringLiteral("none.ini")));
  TProgramSettings defaults;
  defaults.X = 460;
  defaults.Y = 240;
  defaults.Width = 1000;
  defaults.Height = 600;
  defaults.AudioDeviceName = QStringLiteral("Speakers");
  const TProgramSettings s = TProgramSettings::Load(ini, defaults);
  QCOMPARE(s.X, 460);
  QCOMPARE(s.Y, 240);
  QCOMPARE(s.Width, 1000);
  QCOMPARE(s.Height, 600);
  QCOMPARE(s.State, int(wsNormal));
  QCOMPARE(s.ScanIntervalMinutes, 5);
  QCOMPARE(s.ScanIntervalSeconds, 0);
  QCOMPARE(s.AudioDeviceName, QStringLiteral("Speakers"));
  // With no file, display scaling reads as 0.
  QCOMPARE(ReadDisplayScaling(ini), 0);
  QVERIFY(!QFileInfo::exists(ini.FileName()));
}

// Save writes [Settings] and then [Window], with keys in a fixed order and a blank line between
// the sections; the exact text is compared.
void TestCore::programSettingsSaveOrderAndMaximized() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("vandrel.ini"));
  TIniFile ini(path);
  TProgramSettings s;
  s.ScanIntervalMinutes = 7;
  s.ScanIntervalSeconds = 15;
  s.X = 10;
  s.Y = 20;
  s.Width = 800;
  s.Height = 500;
  s.SelectedItemIndex = 2;
  s.AudioDeviceName = QStringLiteral("USB Audio");
  s.NoSplash = true;
  s.AlertOnlyNew = true;
  s.Save(ini, false);
  QCOMPARE(QString::fromUtf8(ReadBytes(path)),
           QStringLiteral("[Settings]\nScan interval minutes=7\nScan interval seconds=15\n"
                          "Selected item index=2\nNotification audio device name=USB Audio\n"
                          "Alert only about new e-mails=1\n\n"
                          "[Window]\nX=10\nY=20\nWidth=800\nHeight=500\nState=0\n"
                          "No splash screen=1\n"));

  TProgramSettings maximized = s;
  maximized.X = maximized.Y = 0;
  maximized.Width = 1920;
  maximized.Height = 1080;
  maximized.State = wsMaximized;
  maximized.SelectedItemIndex = -1;
  // Saving with true keeps the stored normal-window position and size instead of the maximized
  // ones, while State and the other settings are still written.
  maximized.Save(ini, true);
  const TProgramSettings loaded = TProgramSettings::Load(ini, TProgramSettings());
  QCOMPARE(loaded.X, 10);
  QCOMPARE(loaded.Y, 20);
  QCOMPARE(loaded.Width, 800);
  QCOMPARE(loaded.Height, 500);
  QCOMPARE(loaded.State, int(wsMaximized));
  QVERIFY(loaded.AlertOnlyNew);
  // Section and key lookups ignore case.
  QCOMPARE(ini.ReadInteger(QStringLiteral("settings"), QStringLiteral("selected item index"), 0),
           -1);
}

// Loading from a file with no send settings yields non-empty defaults equal to
// TSendSettings::Defaults().
void TestCore::sendSettingsRoundTrip() {
  QTemporaryDir dir;
  TIniFile ini(dir.filePath(QStringLiteral("vandrel.ini")));
  const TSendSettings defaults = TSendSettings::Load(ini);
  QCOMPARE(defaults.Subject, QStringLiteral("Vandrel"));
  QVERIFY(!defaults.From.isEmpty() && !defaults.To.isEmpty() && !defaults.CC.isEmpty());
  QCOMPARE(defaults.From, TSendSettings::Defaults().From);

  // The fields are in the order From, To, CC, Subject, matching the keys written below.
  const TSendSettings mine{QStringLiteral("me@host.test"), QStringLiteral("a@x.test, b@y.test"),
                           QString(), QStringLiteral("[Fwd]")};
  mine.Save(ini);
  // Load also accepts a file name instead of a TIniFile.
  const TSendSettings loaded = TSendSettings::Load(ini.FileName());
  QCOMPARE(loaded.From, mine.From);
  QCOMPARE(loaded.To, mine.To);
  QCOMPARE(loaded.CC, QString()); // an emptied field stays empty
  QCOMPARE(loaded.Subject, mine.Subject);
  // An empty CC is written as an empty value, which reads back as empty rather than as the
  // default.
  QCOMPARE(QString::fromUtf8(ReadBytes(ini.FileName())),
           QStringLiteral("[Settings]\nE-mail from=me@host.test\nE-mail to=a@x.test, b@y.test\n"
                          "E-mail cc=\nE-mail subject=[Fwd]\n"));
}

// Left-overs of interrupted saves go once they are an hour old; a save that
// may still run, the files themselves and anything else stay.
void TestCore::staleSaveFiles_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("ageMinutes");
  QTest::addColumn<bool>("removed");
  // The rows probe the one-hour threshold and the name pattern: a name ending in one of the
  // suffixes used here, plus a dot and exactly six letters or digits.
  const QString account = QStringLiteral("{0A1B} - Work.vdrai");
  QTest::newRow("account save, 2 h") << account + ".Ab12Cd" << 120 << true;
  QTest::newRow("account save, 10 min") << account + ".Ab12Cd" << 10 << false;
  QTest::newRow("notification save, 61 min") << "{0A1B} - All.vdrni.zzzzzz" << 61 << true;
  QTest::newRow("settings save, 1 day") << "vandrel.ini.q1W2e3" << 1440 << true;
  QTest::newRow("the account file itself") << account << 1440 << false;
  QTest::newRow("another file's temporary") << "notes.txt.Ab12Cd" << 1440 << false;
  QTest::newRow("seven characters") << account + ".Ab12Cd7" << 1440 << false;
  QTest::newRow("not letters or digits") << account + ".Ab-2Cd" << 1440 << false;
}

// Creates one file with a back-dated modification time, then calls RemoveStaleSaveFiles with a
// cut-off one hour before now. The return value is the number of files removed.
void TestCore::staleSaveFiles() {
  QFETCH(QString, name);
  QFETCH(int, ageMinutes);
  QFETCH(bool, removed);
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  QFile file(folder.filePath(name));
  QVERIFY(file.open(QIODevice::WriteOnly));
  const QDateTime now = QDateTime::currentDateTime();
  // The age is set through the modification time, since that is the time compared with the
  // cut-off.
  QVERIFY(file.setFileTime(now.addSecs(-60 * ageMinutes), QFileDevice::FileModificationTime));
  file.close();
  QCOMPARE(RemoveStaleSaveFiles(folder.path(), now.addSecs(-3600)), removed ? 1 : 0);
  QCOMPARE(QFileInfo::exists(folder.filePath(name)), !removed);
}

// The GUI-less main runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCore)
#include "test_core.moc"
