/*
 * Stores notification items as INI files in the notification items folder, one ".vdrni" file per
 * item named from its GUID and sanitised name, with all keys in one section. LoadNotifyItems and
 * DeleteAllNotificationSettingsFiles scan every such file and pick files by the account GUID key,
 * collecting the files that raise instead of stopping. Add, Edit and Delete keep an item's
 * FileName in step with its GUID and name. Both SaveNotificationItem and EditNotificationItem
 * write through WriteNotificationKeys, so they write the same keys.
 */
#include "storage/NotifyItems.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "storage/Guid.h"
#include "storage/ItemFiles.h"

#include <QFile>

namespace {

// Misspelt, but this is the section name existing notification files hold:
// correcting it would make every stored item unreadable.
const QString SParameters = QStringLiteral("Paremeters");
// Every key text is both read and written through these constants; renaming one makes values
// already stored under the old text unreadable.
const QString KName = QStringLiteral("Notification item name");
const QString KGuid = QStringLiteral("Item GUID");
const QString KAccountGuid = QStringLiteral("Account item GUID");
const QString KSubject = QStringLiteral("Subject");
const QString KSender = QStringLiteral("Sender");
const QString KPlaySound = QStringLiteral("Play sound");
const QString KAudioFile = QStringLiteral("Audio file name");
const QString KLoop = QStringLiteral("Loop audio");
const QString KBalloon = QStringLiteral("Pop-up balloon");
const QString KSendEMail = QStringLiteral("Send e-mail");
const QString KRunCommand = QStringLiteral("Run command");
const QString KCommandLine = QStringLiteral("Command line");

QUuid ReadGuid(const TIniFile &ini, const QString &key) {
  // A missing key falls back to the EmptyGUID text, so a file without an account key reads as a
  // global item. Malformed text raises from StringToGUID, which the scanning functions catch per
  // file.
  return StringToGUID(ini.ReadString(SParameters, key, GUIDToString(EmptyGUID)));
}

QStringList NotificationFiles() {
  // Only files matching "*.vdrni" in that folder take part in loading and bulk deletion.
  return ListItemFiles(GetNotificationItemsFolder(), QStringLiteral("*.vdrni"));
}

// The twelve keys. Writing the file is the caller's part.
void WriteNotificationKeys(TIniFile &ini, const TNotifyItemData &item) {
  ini.WriteString(SParameters, KName, item.ItemName);
  ini.WriteString(SParameters, KGuid, GUIDToString(item.GUID));
  ini.WriteString(SParameters, KAccountGuid, GUIDToString(item.AccountGUID));
  ini.WriteString(SParameters, KSubject, item.Subject);
  ini.WriteString(SParameters, KSender, item.Sender);
  ini.WriteBool(SParameters, KPlaySound, item.PlaySound);
  ini.WriteString(SParameters, KAudioFile, item.AudioFileName);
  ini.WriteBool(SParameters, KLoop, item.AudioLoop);
  ini.WriteBool(SParameters, KBalloon, item.PopUpBalloon);
  ini.WriteBool(SParameters, KSendEMail, item.SendEMail);
  ini.WriteBool(SParameters, KRunCommand, item.RunCommand);
  ini.WriteString(SParameters, KCommandLine, item.RunCommandString);
}

} // namespace

bool IsWindows10OrLater() {
  return false;
}

std::unique_ptr<TNotifyItemData> TNotifyItemData::Create() {
  auto item = std::make_unique<TNotifyItemData>();
  // IsWindows10OrLater returns false here, so a new item starts with both PlaySound and
  // PopUpBalloon true.
  item->PlaySound = !IsWindows10OrLater();
  item->PopUpBalloon = true;
  return item;
}

QString BuildNotificationFileName(const QUuid &guid, const QString &itemName) {
  // Example: "{GUID} - " followed by the sanitised name and ".vdrni". The name is sanitised
  // because it becomes part of a path.
  return GetNotificationItemsFolder() + GUIDToString(guid) + QStringLiteral(" - ") +
         SanitizeFileName(itemName) + QStringLiteral(".vdrni");
}

std::unique_ptr<TNotifyItemData> LoadNotificationItem(const QString &fileName, const QUuid &guid) {
  const TIniFile ini(fileName);
  const QUuid accountGuid = ReadGuid(ini, KAccountGuid);
  // The account is checked before anything else is read, so the file of another account yields
  // nullptr after a single key lookup.
  if (accountGuid != guid)
    return nullptr;
  auto item = TNotifyItemData::Create();
  item->FileName = fileName;
  // Absent keys take these defaults: name "Unnamed", sound and balloon on, the other switches off,
  // and the texts empty. The PlaySound default here does not depend on the system check used in
  // Create.
  item->ItemName = ini.ReadString(SParameters, KName, QStringLiteral("Unnamed"));
  item->GUID = ReadGuid(ini, KGuid);
  item->AccountGUID = accountGuid;
  item->Subject = ini.ReadString(SParameters, KSubject, QString());
  item->Sender = ini.ReadString(SParameters, KSender, QString());
  item->PlaySound = ini.ReadBool(SParameters, KPlaySound, true);
  item->AudioFileName = ini.ReadString(SParameters, KAudioFile, QString());
  item->AudioLoop = ini.ReadBool(SParameters, KLoop, false);
  item->PopUpBalloon = ini.ReadBool(SParameters, KBalloon, true);
  item->SendEMail = ini.ReadBool(SParameters, KSendEMail, false);
  item->RunCommand = ini.ReadBool(SParameters, KRunCommand, false);
  item->RunCommandString = ini.ReadString(SParameters, KCommandLine, QString());
  return item;
}

void SaveNotificationItem(const TNotifyItemData &item) {
  TIniFile ini(item.FileName);
  // BeginUpdate and EndUpdate bracket the key writes so the file is written once, with all twelve
  // keys.
  ini.BeginUpdate();
  WriteNotificationKeys(ini, item);
  ini.EndUpdate();
}

std::vector<TSkippedFile> LoadNotifyItems(TNotifyItems &items, const QUuid &guid) {
  items.clear();
  std::vector<TSkippedFile> skipped;
  for (const QString &path : NotificationFiles()) {
    try {
      // A nullptr from another account's file is neither added nor reported as skipped.
      if (auto item = LoadNotificationItem(path, guid))
        items.push_back(std::move(item));
    } catch (const TError &e) {
      // The other items still apply; the caller reports this one.
      skipped.push_back({path, e.Message()});
    }
  }
  return skipped;
}

std::vector<TSkippedFile> DeleteAllNotificationSettingsFiles(const QUuid &guid) {
  std::vector<TSkippedFile> skipped;
  for (const QString &path : NotificationFiles()) {
    QUuid accountGuid;
    try {
      // Only the account key is read from each file, through a temporary TIniFile.
      accountGuid = ReadGuid(TIniFile(path), KAccountGuid);
    } catch (const TError &e) {
      // Whose item this is cannot be told, so it is not deleted.
      skipped.push_back({path, e.Message()});
      continue;
    }
    // The files of global items (EmptyGUID) go only when guid itself is EmptyGUID.
    if (accountGuid == guid)
      QFile::remove(path);
  }
  return skipped;
}

void AddNotificationItem(TNotifyItemData &item) {
  // A GUID already set is kept. FileName is always rebuilt from the GUID and the current name.
  if (item.GUID.isNull())
    item.GUID = CreateGUID();
  item.FileName = BuildNotificationFileName(item.GUID, item.ItemName);
  SaveNotificationItem(item);
}

void EditNotificationItem(TNotifyItemData &item) {
  // The current file and the name built from the possibly changed ItemName go to
  // SaveItemUnderNewName, which receives the same key writer that SaveNotificationItem uses.
  SaveItemUnderNewName(item.FileName, BuildNotificationFileName(item.GUID, item.ItemName),
                       [&item](TIniFile &ini) { WriteNotificationKeys(ini, item); });
}

void DeleteNotificationItem(const TNotifyItemData &item) {
  // The result of remove() is ignored, so a file that is already gone raises nothing.
  QFile::remove(item.FileName);
}
