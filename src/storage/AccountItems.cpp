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

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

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
const QString KSignIn = QStringLiteral("Sign-in method");
const QString KProvider = QStringLiteral("OAuth2 provider");
const QString KAuthorization = QStringLiteral("OAuth2 authorization endpoint");
const QString KToken = QStringLiteral("OAuth2 token endpoint");
const QString KDevice = QStringLiteral("OAuth2 device endpoint");
const QString KClientId = QStringLiteral("OAuth2 client id");
const QString KScope = QStringLiteral("OAuth2 scope");
const QString KRefreshToken = QStringLiteral("OAuth2 refresh token");
const QString KMechanism = QStringLiteral("OAuth2 mechanism");

QString Decrypted(const QString &stored) {
  // The pass phrase is only needed, and only made, when there is a secret.
  return stored.isEmpty() ? QString() : DecryptString(stored, PassPhrase());
}

QString Encrypted(const QString &plain) {
  return plain.isEmpty() ? QString() : EncryptString(plain, PassPhrase());
}

struct TAccountDefaults {
  QString Host;
  int Port;
};

// Reads the account keys into data. Everything is read and converted before data
// is touched, so a record is never left half-filled by an error.
void ReadAccountKeys(const QString &fileName, TAccountItemData &data,
                     const TAccountDefaults &defaults, TLoadSecrets secrets = lsDecrypt) {
  const TIniFile ini(fileName);
  TAccountItemData read = data;
  read.ItemName = ini.ReadString(SSettings, KName, QStringLiteral("Unnamed"));
  read.GUID = StringToGUID(ini.ReadString(SSettings, KGuid, GUIDToString(EmptyGUID)));
  read.HostName = ini.ReadString(SSettings, KHost, defaults.Host);
  read.Port = ini.ReadInteger(SSettings, KPort, defaults.Port);
  TSealedSecrets stored{ini.ReadString(SSettings, KLogin, QString()),
                        ini.ReadString(SSettings, KPassword, QString()),
                        ini.ReadString(SSettings, KRefreshToken, QString())};
  if (secrets == lsSealed) {
    read.LoginName.clear();
    read.Password.clear();
    read.OAuth.RefreshToken.clear();
    read.Sealed = std::move(stored);
  } else {
    read.LoginName = Decrypted(stored.LoginName);
    read.Password = Decrypted(stored.Password);
    read.OAuth.RefreshToken = Decrypted(stored.RefreshToken);
    read.Sealed.reset();
  }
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
  // Any value but 1 is a password account, as older programs see every file.
  read.SignInMethod =
      ini.ReadInteger(SSettings, KSignIn, smPassword) == smOAuth2 ? smOAuth2 : smPassword;
  read.OAuth.Provider = ini.ReadString(SSettings, KProvider, QString());
  read.OAuth.AuthorizationEndpoint = ini.ReadString(SSettings, KAuthorization, QString());
  read.OAuth.TokenEndpoint = ini.ReadString(SSettings, KToken, QString());
  read.OAuth.DeviceEndpoint = ini.ReadString(SSettings, KDevice, QString());
  read.OAuth.ClientId = ini.ReadString(SSettings, KClientId, QString());
  read.OAuth.Scope = ini.ReadString(SSettings, KScope, QString());
  read.OAuth.Mechanism = ini.ReadString(SSettings, KMechanism, QString());
  data = std::move(read);
}

void RefuseSealed(const TAccountItemData &data) {
  if (data.Sealed)
    throw TSealedAccount(
        QCoreApplication::translate("TAccountItems",
                                    "The account %1 cannot be saved until the keyring is "
                                    "unlocked: its login name and password are not read yet")
            .arg(data.ItemName));
}

// The account keys, secrets encrypted. Writing the file is the caller's part.
void WriteAccountKeys(TIniFile &ini, const TAccountItemData &data) {
  RefuseSealed(data);
  ini.WriteString(SSettings, KName, data.ItemName);
  ini.WriteString(SSettings, KGuid, GUIDToString(data.GUID));
  ini.WriteString(SSettings, KHost, data.HostName);
  ini.WriteInteger(SSettings, KPort, data.Port);
  ini.WriteString(SSettings, KLogin, Encrypted(data.LoginName));
  ini.WriteString(SSettings, KPassword, Encrypted(data.Password));
  ini.WriteInteger(SSettings, KSecurity, data.Security);
  ini.WriteInteger(SSettings, KSSLMethod, data.SSLMethod);
  ini.WriteInteger(SSettings, KType, data.ServerType);
  // Only where it means something, so the outgoing account's section stays
  // as older versions wrote it. It is read for IMAP accounts only.
  if (data.ServerType == asIMAP)
    ini.WriteInteger(SSettings, KImapIdle, data.ImapIdle ? 1 : 0);
  // A password account that never had a sign-in keeps the file older
  // programs wrote; once written, the keys stay so that switching back and
  // forth keeps the provider's settings.
  if (data.SignInMethod == smPassword && data.OAuth == TOAuthSettings() &&
      !ini.ValueExists(SSettings, KSignIn))
    return;
  ini.WriteInteger(SSettings, KSignIn, data.SignInMethod);
  ini.WriteString(SSettings, KProvider, data.OAuth.Provider);
  ini.WriteString(SSettings, KAuthorization, data.OAuth.AuthorizationEndpoint);
  ini.WriteString(SSettings, KToken, data.OAuth.TokenEndpoint);
  ini.WriteString(SSettings, KDevice, data.OAuth.DeviceEndpoint);
  ini.WriteString(SSettings, KClientId, data.OAuth.ClientId);
  ini.WriteString(SSettings, KScope, data.OAuth.Scope);
  ini.WriteString(SSettings, KRefreshToken, Encrypted(data.OAuth.RefreshToken));
  ini.WriteString(SSettings, KMechanism, data.OAuth.Mechanism);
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

void LoadAccountItem(const QString &fileName, TAccountItemData &data, TLoadSecrets secrets) {
  ReadAccountKeys(fileName, data, {QString(), 465}, secrets);
}

void SaveAccountItem(const TAccountItemData &data) {
  RefuseSealed(data);
  TIniFile ini(data.FileName);
  ini.BeginUpdate();
  WriteAccountKeys(ini, data);
  ini.EndUpdate();
}

void UnsealAccountItem(TAccountItemData &data) {
  if (!data.Sealed)
    return;
  TAccountItemData read = data;
  read.LoginName = Decrypted(data.Sealed->LoginName);
  read.Password = Decrypted(data.Sealed->Password);
  read.OAuth.RefreshToken = Decrypted(data.Sealed->RefreshToken);
  read.Sealed.reset();
  data = std::move(read);
}

bool ReplaceRefreshToken(const QString &fileName, const QString &previous,
                         const QString &replacement) {
  if (!QFileInfo::exists(fileName))
    return false; // a deleted account is not brought back
  TIniFile ini(fileName);
  if (Decrypted(ini.ReadString(SSettings, KRefreshToken, QString())) != previous)
    return false;
  ini.BeginUpdate();
  ini.WriteString(SSettings, KRefreshToken, Encrypted(replacement));
  ini.EndUpdate();
  return true;
}

TLoadedAccounts LoadAccountItems(TLoadSecrets secrets) {
  TLoadedAccounts result;
  for (const QString &path : ListItemFiles(GetAccountItemsFolder(), QStringLiteral("*.vdrai"))) {
    try {
      auto data = std::make_unique<TAccountItemData>();
      data->FileName = path;
      ReadAccountKeys(path, *data, {QStringLiteral("Error"), 995}, secrets);
      result.Items.push_back(std::move(data));
    } catch (const TError &e) {
      // One bad file must not hide the other accounts; the caller reports it.
      result.Skipped.push_back({path, e.Message()});
    }
  }
  return result;
}

void AddAccountItem(TAccountItemData &data) {
  RefuseSealed(data);
  // An account without its own GUID would own the global notification items.
  if (data.GUID.isNull())
    data.GUID = CreateGUID();
  data.FileName = BuildAccountFileName(data.GUID, data.ItemName);
  SaveAccountItem(data);
}

void EditAccountItem(TAccountItemData &data) {
  RefuseSealed(data);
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
