#pragma once

#include "core/Error.h"

#include <QString>

class TSecretStore;

// The per-installation secret of the stored login names and passwords, made
// at first use from a secure random source. Where a secret store (the
// desktop's keyring) runs, it lives there as one item per settings folder and
// no copy stays in the folder; elsewhere, or when the user keeps it there on
// purpose, it lives in ".passphrase" (mode 0600) in the settings folder.
// Never logged or shown.

// The store is unreachable or locked while the phrase may be in it (or the
// phrase is on its way there): nothing may be decrypted or encrypted yet, and
// a new phrase must not be made. Asking again later is the remedy.
class TPassPhraseWait : public TError {
public:
  using TError::TError;
};

// Chooses where the phrase lives for this process: in store (not owned; null:
// the file only) unless keepFile. Called by each program's main before the
// first PassPhrase(); forgets the phrases found so far.
void SetPassPhraseStore(TSecretStore *store, bool keepFile);

// The phrase of the settings folder, found as SetPassPhraseStore says and
// cached per folder once found. Safe to call from any thread. Raises
// TPassPhraseWait while it has to wait for the keyring.
QString PassPhrase();

// The same for an explicit folder (with trailing separator) and store,
// without the cache: finds the phrase, finishes or starts a move between the
// file and the store (each step restartable: a move cut short at any point is
// completed by the next call), or makes a new phrase where none can exist.
QString ResolvePassPhrase(const QString &settingsFolder, TSecretStore *store, bool keepFile);

// The file alone, as without a store: reads ".passphrase" or creates it.
// Temporary files left by a creation that was cut short are removed once the
// phrase file exists.
QString LoadOrCreatePassPhrase(const QString &settingsFolder);

// The store's key of a settings folder's phrase, and the marker file that says
// the phrase has moved into the store.
QString PassPhraseStoreKey(const QString &settingsFolder);
QString PassPhraseMarkerName();
