#include "storage/KeyringGate.h"

#include "core/Error.h"
#include "storage/PassPhrase.h"

#include <QMetaObject>
#include <QPointer>

TKeyringGate::TKeyringGate(QObject *parent) : QObject(parent) {}

TKeyringGate::~TKeyringGate() {
  if (FThread)
    FThread->wait();
}

void TKeyringGate::Ask() {
  Q_ASSERT(thread() == QThread::currentThread());
  if (FOpen || IsAsking())
    return;
  if (FThread)
    FThread->wait(); // ended already: only its answer may still be queued
  ++FAsks;
  FThread.reset(QThread::create([this] {
    bool waiting = false;
    QString detail;
    try {
      PassPhrase();
    } catch (const TPassPhraseWait &e) {
      waiting = true;
      detail = e.Message();
    } catch (const TError &e) {
      detail = e.Message();
    }
    // Queued: the gate outlives the thread (its destructor joins it).
    QMetaObject::invokeMethod(
        this, [this, waiting, detail] { Answered(waiting, detail); }, Qt::QueuedConnection);
  }));
  FThread->setObjectName(QStringLiteral("keyring ask"));
  FThread->start();
}

void TKeyringGate::Answered(bool waiting, const QString &detail) {
  if (waiting) {
    emit Waiting(detail);
    return;
  }
  FOpen = true;
  emit Ready();
}
