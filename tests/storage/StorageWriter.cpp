// The writer the crash-safety test kills: from the stored state it finds, it
// adds, edits, renames and deletes items and saves the settings file, for
// ever. Before each save it reports on stdout what the save is to leave
// ("B" line) and after it that the save is done ("E" line).

#include "CrashModel.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "storage/PassPhrase.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <unistd.h>

namespace {

void Report(const QString &line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  // One write per line: a pipe keeps it whole, and a kill cannot cut it.
  if (::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size())) != bytes.size())
    ::_exit(3);
}

// A record that is missing or mixed counts as version 0, so its next save writes version 1.
int Version(const std::optional<int> &version) {
  return version.value_or(0);
}

QString NewName(QRandomGenerator &random) {
  // Some names hold characters the file name replaces.
  static const QStringList stems{QStringLiteral("home"), QStringLiteral("work: main"),
                                 QStringLiteral("a/b?"), QStringLiteral("Grüße")};
  // A random stem plus a number below 100000 makes an edit's new name almost always differ from
  // the old one, so renames move files.
  return stems[random.bounded(stems.size())] + u' ' + QString::number(random.bounded(100000));
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  // The seed comes from the first argument (1 without one), so a run can be repeated from the seed
  // the caller passed.
  QRandomGenerator random(argc > 1 ? QByteArray(argv[1]).toUInt() : 1);
  PassPhrase(); // what a start does first: also clears a cut-short phrase file

  // The writer resumes from what an earlier, killed writer left on disk, so versions keep rising
  // across kills.
  TAccountItems accounts = LoadAccountItems().Items;
  TNotifyItems notes;
  LoadNotifyItems(notes, EmptyGUID);
  const QString settingsFile = GetSettingsFileNameFor(QStringLiteral("vandrel"));
  TIniFile ini(settingsFile);
  int sendVersion = Version(SendSettingsVersion(TSendSettings::Load(ini)));
  TAccountItemData outgoing;
  LoadAccountItem(settingsFile, outgoing);
  int outgoingVersion = Version(AccountVersion(outgoing));
  int programVersion =
      Version(ProgramSettingsVersion(TProgramSettings::Load(ini, TProgramSettings())));

  for (;;) {
    // Out of 100: 30 account changes, 30 notification changes, then 13 send, 13 outgoing and 14
    // program settings saves.
    const int choice = random.bounded(100);
    if (choice < 30) {
      // Below three items an add is forced. Below ten, one change in four adds; of the rest, one
      // in four deletes and the others edit.
      const bool add = accounts.size() < 3 || (accounts.size() < 10 && random.bounded(4) == 0);
      const bool remove = !add && random.bounded(4) == 0;
      if (add) {
        auto a = std::make_unique<TAccountItemData>();
        a->GUID = CreateGUID();
        a->ItemName = NewName(random);
        FillAccount(*a, 1);
        // The B line goes out before the add starts, giving kind, GUID, name and the version the
        // file will hold.
        Report(QStringLiteral("B\tA\t%1\t%2\t1").arg(GUIDToString(a->GUID), a->ItemName));
        AddAccountItem(*a);
        accounts.push_back(std::move(a));
      } else if (remove) {
        const auto it = accounts.begin() + random.bounded(int(accounts.size()));
        // A name of "-" with version 0 marks a deletion.
        Report(QStringLiteral("B\tA\t%1\t-\t0").arg(GUIDToString((*it)->GUID)));
        DeleteAccountItem(**it);
        accounts.erase(it);
      } else {
        TAccountItemData &a = *accounts[random.bounded(int(accounts.size()))];
        if (random.bounded(2))
          a.ItemName = NewName(random);
        // Port carries the version, so Port + 1 is the next one.
        FillAccount(a, a.Port + 1);
        Report(QStringLiteral("B\tA\t%1\t%2\t%3")
                   .arg(GUIDToString(a.GUID), a.ItemName, QString::number(a.Port)));
        EditAccountItem(a);
      }
    } else if (choice < 60) {
      const bool add = notes.size() < 3 || (notes.size() < 10 && random.bounded(4) == 0);
      const bool remove = !add && random.bounded(4) == 0;
      if (add) {
        auto n = TNotifyItemData::Create();
        n->GUID = CreateGUID();
        n->ItemName = NewName(random);
        FillNotify(*n, 1);
        Report(QStringLiteral("B\tN\t%1\t%2\t1").arg(GUIDToString(n->GUID), n->ItemName));
        AddNotificationItem(*n);
        notes.push_back(std::move(n));
      } else if (remove) {
        const auto it = notes.begin() + random.bounded(int(notes.size()));
        Report(QStringLiteral("B\tN\t%1\t-\t0").arg(GUIDToString((*it)->GUID)));
        DeleteNotificationItem(**it);
        notes.erase(it);
      } else {
        TNotifyItemData &n = *notes[random.bounded(int(notes.size()))];
        if (random.bounded(2))
          n.ItemName = NewName(random);
        // The version is read back from the fields, because notification items keep it in their
        // subject text.
        const int version = Version(NotifyVersion(n)) + 1;
        FillNotify(n, version);
        Report(QStringLiteral("B\tN\t%1\t%2\t%3")
                   .arg(GUIDToString(n.GUID), n.ItemName, QString::number(version)));
        EditNotificationItem(n);
      }
    } else if (choice < 73) {
      Report(QStringLiteral("B\tS\tsend\t%1").arg(++sendVersion));
      SendSettingsOf(sendVersion).Save(ini);
    } else if (choice < 86) {
      Report(QStringLiteral("B\tS\toutgoing\t%1").arg(++outgoingVersion));
      // The outgoing account lives in the settings file under a fixed item name.
      outgoing.FileName = settingsFile;
      outgoing.ItemName = QStringLiteral("Outgoing");
      FillAccount(outgoing, outgoingVersion);
      SaveAccountItem(outgoing);
    } else {
      Report(QStringLiteral("B\tS\tprogram\t%1").arg(++programVersion));
      ProgramSettingsOf(programVersion).Save(ini, false);
    }
    // This line is written only after the save returned, so a B without an E is the save a kill
    // cut short.
    Report(QStringLiteral("E"));
  }
}
