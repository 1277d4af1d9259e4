#pragma once

#include "core/Error.h"
#include "storage/Guid.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

// The stored value of "Server host security" is the member's number. asSSLTLS
// is TLS from the first byte; asSTARTTLS upgrades a plain connection on the
// configured port before anything secret is sent.
enum TAccountSecurity : quint8 { asNone = 0, asSSLTLS = 1, asSTARTTLS = 2 };

enum TServerAccountType : quint8 { asPOP3 = 0, asIMAP = 1, asSMTP = 2 };

// TLS version codes as stored in "Server SSL method".
enum TIdSSLVersion : quint8 {
  sslvSSLv2 = 0,
  sslvSSLv23 = 1,
  sslvSSLv3 = 2,
  sslvTLSv1 = 3,
  sslvTLSv1_1 = 4,
  sslvTLSv1_2 = 5,
};

// How an account signs in. Password is what every older file means.
enum TSignInMethod : quint8 { smPassword = 0, smOAuth2 = 1 };

// An account's OAuth2 sign-in. Provider is "google", "microsoft" or
// "custom"; the endpoints, client id and scope are the custom profile's
// (for a built-in one they override it only where set). RefreshToken is a
// secret like the password: plain in memory, encrypted in the file, never
// shown. Mechanism "XOAUTH2" or "OAUTHBEARER"; empty: the profile's choice.
struct TOAuthSettings {
  QString Provider;
  QString AuthorizationEndpoint;
  QString TokenEndpoint;
  QString DeviceEndpoint; // the sign-in with a code on another device; empty: none
  QString ClientId;
  QString Scope;
  QString RefreshToken;
  QString Mechanism;
  bool operator==(const TOAuthSettings &) const = default;
};

// The stored (encrypted) forms of an account's secrets, as its file holds
// them, for a record loaded before the pass phrase was at hand.
struct TSealedSecrets {
  QString LoginName;
  QString Password;
  QString RefreshToken;
};

// One mail account. A new record has every field zero or empty. SSLMethod and
// ServerType are stored as integers and loaded without range checks, so they
// may hold a value that names no member; an unknown Security loads as asNone.
struct TAccountItemData {
  QUuid GUID;
  QString FileName;
  QString ItemName;
  bool Active = false;
  QString HostName;
  qint32 Port = 0;
  QString LoginName;
  QString Password;
  TAccountSecurity Security = asNone;
  TIdSSLVersion SSLMethod = sslvSSLv2;
  TServerAccountType ServerType = asPOP3;
  // Keep a push connection to the INBOX (IMAP accounts whose server offers
  // IDLE); off unless the user asks.
  bool ImapIdle = false;
  // The login name stays LoginName whichever method is chosen.
  TSignInMethod SignInMethod = smPassword;
  TOAuthSettings OAuth;
  // Set while the secrets are not read yet (LoadAccountItems(lsSealed)):
  // LoginName, Password and OAuth.RefreshToken are empty and mean nothing
  // then, nothing checks the account, and it is never saved, so the stored
  // secrets cannot be replaced by empty ones. UnsealAccountItem() reads them.
  std::optional<TSealedSecrets> Sealed;
};

// A file a loader could not read, with the reason.
struct TSkippedFile {
  QString FileName;
  QString Error;
};

using TAccountItems = std::vector<std::unique_ptr<TAccountItemData>>;

struct TLoadedAccounts {
  TAccountItems Items;
  std::vector<TSkippedFile> Skipped;
};

// Replaces each of * < > " \ / : | ? by "_".
QString SanitizeFileName(const QString &name);

// Full path of an account file: folder + "{GUID} - " + sanitised name + ".vdrai".
QString BuildAccountFileName(const QUuid &guid, const QString &itemName);

// lsSealed reads no secret and needs no pass phrase: the records come sealed.
enum TLoadSecrets { lsDecrypt, lsSealed };

// One-argument form: a new record from a file, with the file defaults
// ("Unnamed", "Error", 995, ...). Raises on a bad GUID or undecryptable secret.
std::unique_ptr<TAccountItemData> LoadAccountItem(const QString &fileName);

// Two-argument form: fills the given record with the record defaults (empty
// host, port 465, ...). Sets neither FileName nor anything else outside the
// account keys. Used for the outgoing account in the program settings file.
void LoadAccountItem(const QString &fileName, TAccountItemData &data,
                     TLoadSecrets secrets = lsDecrypt);

// Writes the account keys to data.FileName, secrets encrypted, in one write:
// the file holds the old keys or the new ones, never a mix. Raises
// TSealedAccount for a sealed record, before anything is written.
void SaveAccountItem(const TAccountItemData &data);

// A sealed record was to be saved (added, edited): its secrets are unread.
class TSealedAccount : public TError {
public:
  using TError::TError;
};

// Stores the refresh token a provider issued in place of previous, in the
// account's file; leaves a file that holds another sign-in by now (the user
// signed in again) or that is gone. Returns whether it wrote.
bool ReplaceRefreshToken(const QString &fileName, const QString &previous,
                         const QString &replacement);

// Every "*.vdrai" file of the account folder, sorted by file name. Files that
// raise are skipped and reported; the others load.
TLoadedAccounts LoadAccountItems(TLoadSecrets secrets = lsDecrypt);

// Decrypts a sealed record's secrets (the pass phrase must be at hand) and
// unseals it; nothing for a record that is not sealed. Raises as the
// one-argument LoadAccountItem does, leaving the record sealed.
void UnsealAccountItem(TAccountItemData &data);

// Storage rules of the account commands.
// Add: builds FileName from GUID and name, saves.
void AddAccountItem(TAccountItemData &data);
// Edit: rebuilds FileName and saves there; a renamed item moves its file
// first (SaveItemUnderNewName), so no moment has none or two of its files.
void EditAccountItem(TAccountItemData &data);
// Delete: the account's notification files first, then its own file.
// Returns the notification files that could not be examined.
std::vector<TSkippedFile> DeleteAccountItem(const TAccountItemData &data);

// The ordered incoming accounts of a window's list; it refers to records
// owned by the rows.
using TAccountList = std::vector<TAccountItemData *>;
