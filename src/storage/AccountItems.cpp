#include "storage/AccountItems.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "storage/CryptoUtils.h"
#include "storage/Guid.h"
#include "storage/ItemFiles.h"
#include "storage/MessageRecords.h"
#include "storage/NotifyItems.h"
#include "storage/PassPhrase.h"

#include <QFile>

namespace {

const QString SSettings = QStringLiteral("Settings");
const QString KName = QStringLiteral("Account item name");
const QString KGuid = QStringLiteral("Account item GUID");
const QString KHost = QStringLiteral("Server host name");
const QString KPort = QStringLiteral("Server port");
const QString KLogin = QStringLiteral("Server host login name");
const QString KPassword = QStringLiteral("Server host login password");
const QString KSecurity = QStringLiteral("Server host security");
const QString KSSLMethod = QStringLiteral("Server SSL method");
const QString KType = QStringLiteral("Server type");
const QString KImapIdle = QStringLiteral("IMAP IDLE");

struct TAccountDefaults {
  QString Host;
  int Port;
};

// Reads the account keys into data. Everything is read and converted before data
// is touched, so a record is never left half-filled by an error.
void ReadAccountKeys(const QString &fileName, TAccountItemData &data,
                     const TAccountDefaults &defaults) {
  const TIniFile ini(fileName);
  TAccountItemData read = data;
  read.ItemName = ini.ReadString(SSettings, KName, QStringLiteral("Unnamed"));
  read.GUID = StringToGUID(ini.ReadString(SSettings, KGuid, GUIDToString(EmptyGUID)));
  read.HostName = ini.ReadString(SSettings, KHost, defaults.Host);
  read.Port = ini.ReadInteger(SSettings, KPort, defaults.Port);
  const QString login = ini.ReadString(SSettings, KLogin, QString());
  const QString password = ini.ReadString(SSettings, KPassword, QString());
  // The pass phrase is only needed, and only made, when there is a secret.
  read.LoginName = login.isEmpty() ? QString() : DecryptString(login, PassPhrase());
  read.Password = password.isEmpty() ? QString() : DecryptString(password, PassPhrase());
  // A security value this program does not know reads as the default: a
  // newer program's choice must not be taken for one of ours.
  const int security = ini.ReadInteger(SSettings, KSecurity, asNone);
  read.Security = security == asSSLTLS || security == asSTARTTLS
                      ? static_cast<TAccountSecurity>(security)
                      : asNone;
  // Stored as integers and taken without a range check, as the field sizes allow.
  read.SSLMethod = static_cast<TIdSSLVersion>(ini.ReadInteger(SSettings, KSSLMethod, 2));
  read.ServerType = static_cast<TServerAccountType>(ini.ReadInteger(SSettings, KType, 0));
  read.ImapIdle = read.ServerType == asIMAP && ini.ReadInteger(SSettings, KImapIdle, 0) == 1;
  data = std::move(read);
}

// The account keys, secrets encrypted. Writing the file is the caller's part.
void WriteAccountKeys(TIniFile &ini, const TAccountItemData &data) {
  ini.WriteString(SSettings, KName, data.ItemName);
  ini.WriteString(SSettings, KGuid, GUIDToString(data.GUID));
  ini.WriteString(SSettings, KHost, data.HostName);
  ini.WriteInteger(SSettings, KPort, data.Port);
  ini.WriteString(SSettings, KLogin,
                  data.LoginName.isEmpty() ? QString()
                                           : EncryptString(data.LoginName, PassPhrase()));
  ini.WriteString(SSettings, KPassword,
                  data.Password.isEmpty() ? QString() : EncryptString(data.Password, PassPhrase()));
  ini.WriteInteger(SSettings, KSecurity, data.Security);
  ini.WriteInteger(SSettings, KSSLMethod, data.SSLMethod);
  ini.WriteInteger(SSettings, KType, data.ServerType);
  // Only where it means something, so the outgoing account's section stays
  // as older versions wrote it. It is read for IMAP accounts only.
  if (data.ServerType == asIMAP)
    ini.WriteInteger(SSettings, KImapIdle, data.ImapIdle ? 1 : 0);
}

} // namespace

QString SanitizeFileName(const QString &name) {
  QString result = name;
  for (QChar &c : result)
    if (QStringView(u"*<>\"\\/:|?").contains(c))
      c = u'_';
  return result;
}

QString BuildAccountFileName(const QUuid &guid, const QString &itemName) {
  return GetAccountItemsFolder() + GUIDToString(guid) + QStringLiteral(" - ") +
         SanitizeFileName(itemName) + QStringLiteral(".vdrai");
}

std::unique_ptr<TAccountItemData> LoadAccountItem(const QString &fileName) {
  auto data = std::make_unique<TAccountItemData>();
  data->FileName = fileName;
  ReadAccountKeys(fileName, *data, {QStringLiteral("Error"), 995});
  return data;
}

void LoadAccountItem(const QString &fileName, TAccountItemData &data) {
  ReadAccountKeys(fileName, data, {QString(), 465});
}

void SaveAccountItem(const TAccountItemData &data) {
  TIniFile ini(data.FileName);
  ini.BeginUpdate();
  WriteAccountKeys(ini, data);
  ini.EndUpdate();
}

TLoadedAccounts LoadAccountItems() {
  TLoadedAccounts result;
  for (const QString &path : ListItemFiles(GetAccountItemsFolder(), QStringLiteral("*.vdrai"))) {
    try {
      result.Items.push_back(LoadAccountItem(path));
    } catch (const TError &e) {
      // One bad file must not hide the other accounts; the caller reports it.
      result.Skipped.push_back({path, e.Message()});
    }
  }
  return result;
}

void AddAccountItem(TAccountItemData &data) {
  // An account without its own GUID would own the global notification items.
  if (data.GUID.isNull())
    data.GUID = CreateGUID();
  data.FileName = BuildAccountFileName(data.GUID, data.ItemName);
  SaveAccountItem(data);
}

void EditAccountItem(TAccountItemData &data) {
  SaveItemUnderNewName(data.FileName, BuildAccountFileName(data.GUID, data.ItemName),
                       [&data](TIniFile &ini) { WriteAccountKeys(ini, data); });
}

std::vector<TSkippedFile> DeleteAccountItem(const TAccountItemData &data) {
  // The empty GUID marks the global notification items, which no account owns.
  std::vector<TSkippedFile> skipped;
  if (!data.GUID.isNull()) {
    skipped = DeleteAllNotificationSettingsFiles(data.GUID);
    DeleteMessageRecords(GetMessageRecordsFolder(), data.GUID);
  }
  QFile::remove(data.FileName);
  return skipped;
}
