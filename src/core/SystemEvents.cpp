#include "core/SystemEvents.h"

TSystemEvents::TSystemEvents(QObject *parent) : QObject(parent) {
  FSettle.setSingleShot(true);
  FSettle.setInterval(DefaultSettleMs);
  connect(&FSettle, &QTimer::timeout, this, &TSystemEvents::CheckWanted);
}

// A pending pause is not restarted: a network that flaps every second must
// not push the check out for ever.
void TSystemEvents::NoteResumed() {
  emit Resumed();
  if (!FSettle.isActive())
    FSettle.start();
}

void TSystemEvents::NoteNetworkBack() {
  emit NetworkBack();
  if (!FSettle.isActive())
    FSettle.start();
}
