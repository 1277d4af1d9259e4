#pragma once

#include "core/OwnedThread.h"
#include "core/SecretStore.h"

// The desktop's keyring (a Secret Service such as the GNOME keyring, or
// KWallet) as a secret store. The keyring jobs run on a thread of this
// object's own ("vandrel-keyring", with an event loop for the D-Bus calls),
// so any thread may call, and a caller waits at most the answer time: a
// keyring that waits for the user answers ssLocked meanwhile. A read, write
// or delete never unlocks a locked Secret Service (that would prompt for its
// password at every retry); Unlock() does, with the service's own prompt.
class TLinuxKeyring : public TSecretStore {
public:
  explicit TLinuxKeyring(int answerMilliseconds = 3000);
  ~TLinuxKeyring() override; // ends the thread; jobs still waiting are dropped
  TLinuxKeyring(const TLinuxKeyring &) = delete;
  TLinuxKeyring &operator=(const TLinuxKeyring &) = delete;

  TSecretResult Read(const QString &key) override;
  TSecretResult Write(const QString &key, const QString &secret) override;
  TSecretResult Delete(const QString &key) override;
  // A locked default collection of a Secret Service: one Unlock call and its
  // prompt. KWallet opens its wallet with its own prompt in the next job,
  // and a service without a default collection makes one (with a prompt for
  // its password) when the first secret is written: nothing to do here.
  TSecretResult Unlock(std::stop_token stop) override;

  // The service name the items are filed under; with the key it makes the
  // label the keyring manager shows.
  static QString ServiceName();

private:
  enum TJobKind { jkRead, jkWrite, jkDelete, jkUnlock };
  struct TWorker;
  TSecretResult Run(TJobKind kind, const QString &key, const QString &secret,
                    const std::stop_token &stop = {});

  int FAnswerMilliseconds;
  TWorker *FWorker = nullptr; // lives on the thread, from its start to its end
  TOwnedThread FThread{"vandrel-keyring"};
};
