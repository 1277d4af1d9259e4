#pragma once

#include "core/SecretStore.h"

#include <QHash>
#include <QMutex>
#include <functional>

// A secret store in memory for tests: its state (unavailable, locked, open)
// is set by the test, and a hook runs before and after every call, where a
// test can stop the caller half-way as a kill would.
class TMemorySecretStore : public TSecretStore {
public:
  enum TCall { scRead, scWrite, scDelete };
  // Called with the call, its key and whether it has been carried out yet.
  std::function<void(TCall call, const QString &key, bool done)> Hook;

  void SetStatus(TSecretStatus status) {
    QMutexLocker lock(&FMutex);
    FStatus = status;
  }
  QHash<QString, QString> Items() const {
    QMutexLocker lock(&FMutex);
    return FItems;
  }
  void SetItem(const QString &key, const QString &secret) {
    QMutexLocker lock(&FMutex);
    FItems.insert(key, secret);
  }
  int Writes() const {
    QMutexLocker lock(&FMutex);
    return FWrites;
  }

  TSecretResult Read(const QString &key) override {
    return Call(scRead, key, [&] {
      auto it = FItems.constFind(key);
      return it == FItems.constEnd() ? TSecretResult{ssNotFound, {}, {}}
                                     : TSecretResult{ssOk, *it, {}};
    });
  }
  TSecretResult Write(const QString &key, const QString &secret) override {
    return Call(scWrite, key, [&] {
      FItems.insert(key, secret);
      ++FWrites;
      return TSecretResult{ssOk, {}, {}};
    });
  }
  TSecretResult Delete(const QString &key) override {
    return Call(scDelete, key, [&] {
      FItems.remove(key);
      return TSecretResult{ssOk, {}, {}};
    });
  }

private:
  template <typename F> TSecretResult Call(TCall call, const QString &key, F carryOut) {
    if (Hook)
      Hook(call, key, false);
    TSecretResult result;
    {
      QMutexLocker lock(&FMutex);
      result = FStatus == ssOk ? carryOut() : TSecretResult{FStatus, {}, QStringLiteral("test")};
    }
    if (Hook)
      Hook(call, key, true);
    return result;
  }

  mutable QMutex FMutex;
  TSecretStatus FStatus = ssOk;
  QHash<QString, QString> FItems;
  int FWrites = 0;
};
