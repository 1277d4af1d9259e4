/*
 * Turns system-bus signals into the base class's notices: logind's PrepareForSleep ending calls
 * NoteResumed, and NetworkManager reaching NmConnectedGlobal calls NoteNetworkBack. The
 * constructor subscribes at once and asks NetworkManager for its current state without blocking.
 * FConnected and FStateKnown are shared by that reply and the state slot, and together they decide
 * whether a change counts as a return.
 */
#include "platform/linux/LinuxSystemEvents.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString NmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString NmPath = QStringLiteral("/org/freedesktop/NetworkManager");
} // namespace

TLinuxSystemEvents::TLinuxSystemEvents(QObject *parent)
    : TLinuxSystemEvents(QDBusConnection::systemBus(), parent) {}

TLinuxSystemEvents::TLinuxSystemEvents(const QDBusConnection &bus, QObject *parent)
    : TSystemEvents(parent), FBus(bus) {
  Listen();
}

void TLinuxSystemEvents::Listen() {
  // Without a system bus there is nothing to hear; the timer checks go on.
  if (!FBus.isConnected())
    return;
  // The slot signatures must match the signal arguments (a boolean, an unsigned state), or Qt
  // delivers nothing.
  FBus.connect(LogindService, LogindPath, LogindInterface, QStringLiteral("PrepareForSleep"), this,
               SLOT(OnPrepareForSleep(bool)));
  FBus.connect(NmService, NmPath, NmService, QStringLiteral("StateChanged"), this,
               SLOT(OnNetworkStateChanged(uint)));

  // The starting state, so that the first StateChanged to "connected" after a
  // start on a connected machine is not taken for the network coming back.
  QDBusMessage get = QDBusMessage::createMethodCall(
      NmService, NmPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << NmService << QStringLiteral("State");
  auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(get), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
    const QDBusPendingReply<QDBusVariant> reply = *call;
    // A StateChanged that came before this reply is newer, so the reply only fills in a state that
    // is still unknown.
    if (reply.isValid() && !FStateKnown) {
      FConnected = reply.value().variant().toUInt() >= NmConnectedGlobal;
      FStateKnown = true;
    }
    call->deleteLater();
  });
}

void TLinuxSystemEvents::OnPrepareForSleep(bool starting) {
  // logind sends true before suspending and false after waking; only the waking counts.
  if (!starting)
    NoteResumed();
}

void TLinuxSystemEvents::OnNetworkStateChanged(uint state) {
  const bool connected = state >= NmConnectedGlobal;
  // For example, 70 after a known 70 is no return. 70 after any lower state, or as the first news
  // at all, is one.
  const bool cameBack = connected && !(FStateKnown && FConnected);
  FConnected = connected;
  FStateKnown = true;
  if (cameBack)
    NoteNetworkBack();
}
