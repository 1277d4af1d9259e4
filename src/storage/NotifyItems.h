#pragma once

#include "storage/AccountItems.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <vector>

// False on every system but Windows 10 and later.
bool IsWindows10OrLater();

// One notification item (rule).
struct TNotifyItemData {
  QString FileName;
  QString ItemName;
  QUuid GUID;
  QUuid AccountGUID;
  bool Active = false;
  QString Subject;
  QString Sender;
  bool PlaySound = false;
  QString AudioFileName;
  bool AudioLoop = false;
  bool PopUpBalloon = false;
  bool SendEMail = false;
  bool RunCommand = false;
  QString RunCommandString;

  // Every field empty but PlaySound (= !IsWindows10OrLater()) and PopUpBalloon.
  static std::unique_ptr<TNotifyItemData> Create();
};

using TNotifyItems = std::vector<std::unique_ptr<TNotifyItemData>>;

// Full path: folder + "{GUID} - " + sanitised name + ".vdrni".
QString BuildNotificationFileName(const QUuid &guid, const QString &itemName);

// The item of a file when its "Account item GUID" equals guid, else nullptr.
// Raises TConvertError on a malformed GUID text.
std::unique_ptr<TNotifyItemData> LoadNotificationItem(const QString &fileName, const QUuid &guid);

// Writes the twelve keys to item.FileName in one write.
void SaveNotificationItem(const TNotifyItemData &item);

// Empties items and fills it with the items of one account GUID (EmptyGUID for
// the global ones), in file-name order. Files that raise are skipped and
// returned; the others load.
std::vector<TSkippedFile> LoadNotifyItems(TNotifyItems &items, const QUuid &guid);

// Deletes every notification file whose account GUID equals guid. A file whose
// account GUID cannot be read is left alone and returned.
std::vector<TSkippedFile> DeleteAllNotificationSettingsFiles(const QUuid &guid);

// Storage rules of the notification commands (see AddAccountItem & co).
void AddNotificationItem(TNotifyItemData &item);
void EditNotificationItem(TNotifyItemData &item);
void DeleteNotificationItem(const TNotifyItemData &item);
