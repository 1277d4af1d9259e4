#pragma once

// The desktop of the notification tests: a notification service of the
// test's own (it renders a body and offers actions) on a private session
// bus, then Xvfb, openbox and trayer on that bus.

#include "DesktopSession.h"
#include "support/NotificationService.h"

// Empty when all of it started, else what did not.
inline QString StartNotifyingDesktop(TDesktopSession &desktop, TNotificationService &service) {
  if (!service.StartBus())
    return QStringLiteral("no private dbus-daemon");
  if (!service.Register())
    return QStringLiteral("the notification service took no name");
  service.Capabilities = {"body", "actions"};
  desktop.BusAddress = service.Address();
  if (!desktop.StartDisplay())
    return QStringLiteral("Xvfb did not start");
  if (!desktop.StartWindowManager())
    return QStringLiteral("openbox did not start");
  if (!desktop.StartTrayer())
    return QStringLiteral("trayer made no window");
  return {};
}
