#pragma once

#include "core/SystemEvents.h"

#include <QDBusConnection>

// Resume and network events from the system bus: logind's PrepareForSleep
// and NetworkManager's StateChanged. Signals are accepted only from the owner
// of the well-known name, so no other process on the bus can trigger checks.
class TLinuxSystemEvents : public TSystemEvents {
  Q_OBJECT
public:
  explicit TLinuxSystemEvents(QObject *parent = nullptr);
  // The bus to listen on (tests pass a private one).
  explicit TLinuxSystemEvents(const QDBusConnection &bus, QObject *parent = nullptr);

  // NetworkManager's "connected, with full reachability".
  static constexpr uint NmConnectedGlobal = 70;

private slots:
  void OnPrepareForSleep(bool starting);
  void OnNetworkStateChanged(uint state);

private:
  void Listen();

  QDBusConnection FBus;
  // Unknown until the first answer or signal; a change from unknown to
  // connected counts as the network coming back.
  bool FConnected = false;
  bool FStateKnown = false;
};
