#pragma once

#include <QString>
#include <stop_token>

// What a secret store answered. A store that cannot be reached or is locked
// never answers "not found": only ssNotFound says the secret is absent.
enum TSecretStatus {
  ssOk,          // read: found (Secret holds it); write, delete: done
  ssNotFound,    // the store is open and holds no such secret
  ssUnavailable, // no store runs on this desktop (or no desktop at all)
  ssLocked       // a store runs but is locked, refused access or did not answer
};

struct TSecretResult {
  TSecretStatus Status = ssUnavailable;
  QString Secret;
  QString Detail; // the store's own words, for a message; never holds the secret
};

// A place for secrets outside the settings folder, such as the desktop's
// keyring. One secret per key. Calls may come from any thread and may wait
// for the store, but only briefly: a store that needs the user answers
// ssLocked and is asked again later.
class TSecretStore {
public:
  virtual ~TSecretStore() = default;
  virtual TSecretResult Read(const QString &key) = 0;
  virtual TSecretResult Write(const QString &key, const QString &secret) = 0;
  virtual TSecretResult Delete(const QString &key) = 0; // ssOk also when there was none
  // Asks a locked store to open: its unlock prompt, where it has one, and
  // waits for the user's answer until stop is requested. Each call may put a
  // prompt on the screen, so it is made only when the program starts or the
  // user asks, never on a timer. ssOk: open, or nothing to open; ssLocked:
  // the prompt was dismissed or failed.
  virtual TSecretResult Unlock(std::stop_token stop) {
    (void)stop;
    return {ssOk, {}, {}};
  }
};
