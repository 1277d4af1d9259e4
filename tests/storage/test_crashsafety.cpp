#include "CrashModel.h"
#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "storage/PassPhrase.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <map>

namespace {

// What one item or settings group holds: a name (items only) and the version
// its fields were made from; version 0 is "not there".
struct TRecord {
  QString Name;
  int Version = 0;
  bool operator==(const TRecord &) const = default;
};

// The stored state by key: "A{guid}", "N{guid}", "S send", "S outgoing",
// "S program".
using TState = std::map<QString, TRecord>;

struct TStep {
  QString Key;
  TRecord After;
};

const QString SSettings = QStringLiteral("Settings");
const QString SWindow = QStringLiteral("Window");
const QStringList AccountKeys{
    "Account item name",    "Account item GUID",      "Server host name",
    "Server port",          "Server host login name", "Server host login password",
    "Server host security", "Server SSL method",      "Server type"};
const QStringList NotifyKeys{"Notification item name",
                             "Item GUID",
                             "Account item GUID",
                             "Subject",
                             "Sender",
                             "Play sound",
                             "Audio file name",
                             "Loop audio",
                             "Pop-up balloon",
                             "Send e-mail",
                             "Run command",
                             "Command line"};
const QStringList SendKeys{"E-mail from", "E-mail to", "E-mail cc", "E-mail subject"};
const QStringList ProgramSettingsKeys{"Scan interval minutes", "Scan interval seconds",
                                      "Selected item index", "Notification audio device name"};
const QStringList ProgramWindowKeys{"X", "Y", "Width", "Height", "State", "No splash screen"};

int CountKeys(const TIniFile &ini, const QString &section, const QStringList &keys) {
  int n = 0;
  for (const QString &key : keys)
    n += ini.ValueExists(section, key);
  return n;
}

// Reads every stored file the way the program does and checks that each is
// whole. Problems go to faults; the state found is returned.
struct TDiskScan {
  TState State;
  std::map<QString, QString> Paths; // key -> file of the item
  int Files = 0;
  QStringList Faults;
};

void ScanItems(TDiskScan &scan, QChar kind) {
  const bool accounts = kind == u'A';
  const QString folder = accounts ? GetAccountItemsFolder() : GetNotificationItemsFolder();
  const QString pattern = accounts ? QStringLiteral("*.vdrai") : QStringLiteral("*.vdrni");
  for (const QString &name : QDir(folder).entryList({pattern}, QDir::Files)) {
    const QString path = folder + name;
    ++scan.Files;
    const TIniFile ini(path);
    const QString section = accounts ? SSettings : QStringLiteral("Paremeters");
    const QStringList &keys = accounts ? AccountKeys : NotifyKeys;
    if (CountKeys(ini, section, keys) != keys.size()) {
      scan.Faults << QStringLiteral("keys missing in ") + name;
      continue;
    }
    try {
      QUuid guid;
      TRecord record;
      std::optional<int> version;
      if (accounts) {
        const auto a = LoadAccountItem(path);
        guid = a->GUID;
        record.Name = a->ItemName;
        version = AccountVersion(*a);
      } else {
        const auto n = LoadNotificationItem(path, EmptyGUID);
        if (!n) {
          scan.Faults << QStringLiteral("not a global item: ") + name;
          continue;
        }
        guid = n->GUID;
        record.Name = n->ItemName;
        version = NotifyVersion(*n);
      }
      if (!version) {
        scan.Faults << QStringLiteral("fields of two saves in ") + name;
        continue;
      }
      record.Version = *version;
      const QString key = kind + GUIDToString(guid);
      if (scan.State.count(key)) {
        scan.Faults << QStringLiteral("two files for ") + key;
        continue;
      }
      scan.State[key] = record;
      scan.Paths[key] = path;
    } catch (const TError &e) {
      scan.Faults << name + QStringLiteral(": ") + e.Message();
    }
  }
}

void ScanSettings(TDiskScan &scan) {
  const QString path = GetSettingsFileNameFor(QStringLiteral("vandrel"));
  if (!QFileInfo::exists(path))
    return;
  ++scan.Files;
  const TIniFile ini(path);
  // A group is either never saved (no key) or whole with one version.
  const auto group = [&](const QString &name, int present, int all, std::optional<int> version) {
    if (present == 0)
      return;
    if (present != all || !version)
      scan.Faults << QStringLiteral("settings group %1 half-written").arg(name);
    else
      scan.State[QStringLiteral("S ") + name] = {QString(), *version};
  };
  group(QStringLiteral("send"), CountKeys(ini, SSettings, SendKeys), SendKeys.size(),
        SendSettingsVersion(TSendSettings::Load(ini)));
  TAccountItemData outgoing;
  std::optional<int> outgoingVersion;
  try {
    LoadAccountItem(path, outgoing);
    outgoingVersion = AccountVersion(outgoing);
  } catch (const TError &e) {
    scan.Faults << QStringLiteral("outgoing account: ") + e.Message();
  }
  // The outgoing account's name and GUID keys are in the same section as the send settings.
  group(QStringLiteral("outgoing"), CountKeys(ini, SSettings, AccountKeys), AccountKeys.size(),
        outgoingVersion);
  group(QStringLiteral("program"),
        CountKeys(ini, SSettings, ProgramSettingsKeys) + CountKeys(ini, SWindow, ProgramWindowKeys),
        ProgramSettingsKeys.size() + ProgramWindowKeys.size(),
        ProgramSettingsVersion(TProgramSettings::Load(ini, TProgramSettings())));
}

TDiskScan ScanDisk() {
  TDiskScan scan;
  ScanItems(scan, u'A');
  ScanItems(scan, u'N');
  ScanSettings(scan);
  return scan;
}

QString ItemPath(const QString &key, const TRecord &record) {
  const QUuid guid = StringToGUID(key.mid(1));
  return key.front() == u'A' ? BuildAccountFileName(guid, record.Name)
                             : BuildNotificationFileName(guid, record.Name);
}

} // namespace

class TestCrashSafety : public QObject {
  Q_OBJECT

private slots:
  void killedWriterLosesNothing();
};

// A writer is killed at random moments while it adds, renames, edits and
// deletes items and saves the settings file. After every kill each stored
// file must load and decrypt with all its keys from one save, every finished
// save must be there, and the save in progress must have left the old or the
// new record, in one file.
void TestCrashSafety::killedWriterLosesNothing() {
  // Each save syncs to disk, which a kill does not need (the kernel keeps
  // what was written); in memory the writer gets through many more saves.
  const QByteArray oldTemp = qgetenv("TMPDIR");
  if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
    qputenv("TMPDIR", "/dev/shm");
  TTempHome home;
  if (oldTemp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", oldTemp);
  QVERIFY(home.IsValid());
  QRandomGenerator random(QRandomGenerator::global()->generate());
  const quint32 seed = random.generate();
  qInfo("seed %u", seed);
  random.seed(seed);

  TState model;
  std::map<QString, QString> paths;
  int kills = 0, filesChecked = 0, finished = 0, cutOld = 0, cutNew = 0;
  QElapsedTimer clock;
  clock.start();
  // About 15 s; a slow machine (or a sanitizer build) gets longer to reach
  // a hundred kills.
  while (kills < 400 && (clock.elapsed() < 15000 || (kills < 100 && clock.elapsed() < 40000))) {
    QProcess writer;
    writer.setProcessChannelMode(QProcess::SeparateChannels);
    writer.start(QStringLiteral(VANDREL_STORAGE_WRITER), {QString::number(random.generate())});
    QVERIFY(writer.waitForStarted());
    // Let it begin a random number of saves, then kill it a moment later.
    const int begun = 1 + random.bounded(6);
    QByteArray journal;
    while (journal.count("B\t") < begun && writer.state() == QProcess::Running) {
      writer.waitForReadyRead(100);
      journal += writer.readAllStandardOutput();
    }
    QThread::usleep(random.bounded(3000));
    ::kill(pid_t(writer.processId()), SIGKILL);
    QVERIFY(writer.waitForFinished());
    QVERIFY2(writer.exitStatus() == QProcess::CrashExit, writer.readAllStandardError().constData());
    ++kills;
    journal += writer.readAllStandardOutput();

    // Finished saves go into the model; the one cut short may have gone either way.
    std::optional<TStep> open;
    for (const QByteArray &line : journal.split('\n')) {
      const QList<QByteArray> f = line.split('\t');
      if (f[0] == "B") {
        open = f[1] == "S" ? TStep{"S " + f[2], {QString(), f[3].toInt()}}
                           : TStep{f[1] + f[2], {QString::fromUtf8(f[3]), f[4].toInt()}};
        if (open->After.Version == 0)
          open->After = TRecord(); // a deletion
      } else if (f[0] == "E") {
        QVERIFY(open);
        if (open->After.Version == 0)
          model.erase(open->Key);
        else
          model[open->Key] = open->After;
        open.reset();
        ++finished;
      }
    }

    const TDiskScan disk = ScanDisk();
    filesChecked += disk.Files;
    QVERIFY2(disk.Faults.isEmpty(), qPrintable(disk.Faults.join(u'\n')));
    TState expected = model;
    if (open) {
      // The only difference allowed: the record of the save cut short.
      const auto found = disk.State.find(open->Key);
      const TRecord now = found == disk.State.end() ? TRecord() : found->second;
      const auto before = model.find(open->Key);
      const TRecord old = before == model.end() ? TRecord() : before->second;
      QVERIFY2(now == old || now == open->After,
               qPrintable(QStringLiteral("%1 holds %2 v%3, was %4 v%5, to be %6 v%7\n%8")
                              .arg(open->Key, now.Name)
                              .arg(now.Version)
                              .arg(old.Name)
                              .arg(old.Version)
                              .arg(open->After.Name)
                              .arg(open->After.Version)
                              .arg(QString::fromUtf8(journal))));
      if (now.Version == 0)
        expected.erase(open->Key);
      else
        expected[open->Key] = now;
      ++(now == old ? cutOld : cutNew);
      // A moved item may sit under its new name with the old text for a moment.
      if (now.Version != 0 && open->Key.front() != u'S') {
        const QString path = disk.Paths.at(open->Key);
        QVERIFY2(path == paths[open->Key] || path == ItemPath(open->Key, now) ||
                     path == ItemPath(open->Key, open->After),
                 qPrintable(path));
      }
    }
    for (const auto &[key, record] : disk.State)
      QVERIFY2(expected.count(key), qPrintable(QStringLiteral("unexpected ") + key));
    for (const auto &[key, record] : expected) {
      const auto found = disk.State.find(key);
      QVERIFY2(found != disk.State.end(), qPrintable(QStringLiteral("lost ") + key));
      QVERIFY2(found->second == record, qPrintable(QStringLiteral("%1: %2 v%3 instead of %4 v%5")
                                                       .arg(key, found->second.Name)
                                                       .arg(found->second.Version)
                                                       .arg(record.Name)
                                                       .arg(record.Version)));
      // An item untouched by the cut save stays where it was (a move cut
      // short leaves the old text under the new name until the next edit).
      if (key.front() != u'S' && !(open && open->Key == key)) {
        const QString path = disk.Paths.at(key);
        QVERIFY2(path == ItemPath(key, record) || path == paths[key], qPrintable(path));
      }
    }
    model = expected;
    paths = disk.Paths;
  }

  // A start removes a cut-short pass-phrase file. What may stay is the
  // temporary file of a replacement cut short ("<stored name>.XXXXXX"), which
  // no loader reads; anything else is a fault.
  LoadOrCreatePassPhrase(GetSettingsFolder());
  static const QRegularExpression temporary(
      QStringLiteral("^(.+\\.vdrai|.+\\.vdrni|vandrel\\.ini)\\.[A-Za-z0-9]{6}$"));
  QStringList stray;
  int temporaries = 0;
  for (const QString &folder :
       {GetSettingsFolder(), GetAccountItemsFolder(), GetNotificationItemsFolder()})
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
      if (temporary.match(name).hasMatch())
        ++temporaries;
      else if (!name.endsWith(QStringLiteral(".vdrai")) &&
               !name.endsWith(QStringLiteral(".vdrni")) && name != QStringLiteral(".passphrase") &&
               name != QStringLiteral("vandrel.ini"))
        stray << name;
    }
  qInfo("%d kills in %lld ms, %d files checked, %d saves finished; saves cut short: %d left "
        "the old record, %d the new; %d temporary files of cut replacements",
        kills, clock.elapsed(), filesChecked, finished, cutOld, cutNew, temporaries);
  QVERIFY2(stray.isEmpty(), qPrintable(stray.join(u'\n')));
  QVERIFY(kills >= 20); // a run that hardly killed anything proves nothing
}

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crashsafety.moc"
