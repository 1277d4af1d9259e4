#pragma once

#include "core/SecretStore.h"

#include <QThread>
#include <memory>

// The desktop's keyring (a Secret Service such as the GNOME keyring, or
// KWallet) as a secret store. The keyring jobs run on a thread of this
// object's own, so any thread may call, and a caller waits at most the
// answer time: a keyring that waits for the user answers ssLocked meanwhile.
// A locked Secret Service is not asked at all (that would prompt for its
// password at every retry): the logon or the user unlocks it.
class TLinuxKeyring : public TSecretStore {
public:
  explicit TLinuxKeyring(int answerMilliseconds = 3000);
  ~TLinuxKeyring() override;
  TLinuxKeyring(const TLinuxKeyring &) = delete;
  TLinuxKeyring &operator=(const TLinuxKeyring &) = delete;

  TSecretResult Read(const QString &key) override;
  TSecretResult Write(const QString &key, const QString &secret) override;
  TSecretResult Delete(const QString &key) override;

  // The service name the items are filed under; with the key it makes the
  // label the keyring manager shows.
  static QString ServiceName();

private:
  enum TJobKind { jkRead, jkWrite, jkDelete };
  struct TWorker;
  TSecretResult Run(TJobKind kind, const QString &key, const QString &secret);

  int FAnswerMilliseconds;
  QThread FThread;
  std::unique_ptr<TWorker> FWorker;
};
