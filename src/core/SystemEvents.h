#pragma once

#include <QObject>
#include <QTimer>

// Moments when mail may be waiting that no timer foresaw: the machine woke
// from suspend (a timer does not count the time asleep) or the network came
// back. Each raw event starts a short settling pause, since the network is
// rarely usable at the instant of resume; CheckWanted() follows once per
// burst of events. A desktop without these services simply never emits.
class TSystemEvents : public QObject {
  Q_OBJECT
public:
  explicit TSystemEvents(QObject *parent = nullptr);
  static constexpr int DefaultSettleMs = 2000;
  void SetSettleMs(int ms) { FSettle.setInterval(ms); }

signals:
  void Resumed();
  void NetworkBack();
  void CheckWanted();

protected:
  void NoteResumed();
  void NoteNetworkBack();

private:
  QTimer FSettle;
};
