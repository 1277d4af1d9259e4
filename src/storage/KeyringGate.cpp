#include "storage/KeyringGate.h"

#include "core/Error.h"
#include "core/SecretStore.h"
#include "storage/PassPhrase.h"

#include <QMetaObject>

TKeyringGate::TKeyringGate(TSecretStore *store, QObject *parent) : QObject(parent), FStore(store) {}

TKeyringGate::~TKeyringGate() {
  FStop.request_stop();
  FThread.Join();
}

void TKeyringGate::Ask() {
  ASSERT_ON_THREAD(FAffinity);
  if (FOpen || FAsking)
    return;
  FAsking = true;
  ++FAsks;
  // The previous ask has returned (its answer came), so this join is at once.
  FThread.Start([this, stop = FStop.get_token()] {
    bool waiting = false;
    QString detail;
    try {
      if (FStore)
        FStore->Unlock(stop); // what it answered shows in the lookup
      if (!stop.stop_requested())
        PassPhrase();
    } catch (const TPassPhraseWait &e) {
      waiting = true;
      detail = e.Message();
    } catch (const TError &e) {
      detail = e.Message();
    }
    if (stop.stop_requested())
      return; // the gate is going: no answer
    // Queued: the gate outlives the thread (its destructor joins it).
    QMetaObject::invokeMethod(
        this, [this, waiting, detail] { Answered(waiting, detail); }, Qt::QueuedConnection);
  });
}

void TKeyringGate::Answered(bool waiting, const QString &detail) {
  ASSERT_ON_THREAD(FAffinity);
  FAsking = false;
  if (waiting) {
    emit Waiting(detail);
    return;
  }
  FOpen = true;
  emit Ready();
}
