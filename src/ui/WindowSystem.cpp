/*
 * Detects a Wayland session and moves top-level windows only on platforms that allow placing them.
 */
#include "ui/WindowSystem.h"

#include <QGuiApplication>
#include <QWidget>

bool WaylandExpected() {
  // This reads only the environment, so it works before any QGuiApplication exists; an explicit
  // platform choice overrides the session variables.
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty())
    return platform.startsWith("wayland");
  return qgetenv("XDG_SESSION_TYPE") == "wayland" && !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

bool CanPlaceWindows() {
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void PlaceTopLevel(QWidget *window, const QPoint &topLeft) {
  if (CanPlaceWindows())
    window->move(topLeft);
}
