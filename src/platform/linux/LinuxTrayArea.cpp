#include "platform/linux/LinuxTrayArea.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>

namespace {

// How long a balloon of the tray's own stays. Never "until clicked": a
// status-notifier tray keeps the icon in its attention state that long.
constexpr int OwnBalloonMs = 10000;

} // namespace

TLinuxTrayArea::TLinuxTrayArea() : FStatusNotifier(StatusNotifierHost()) {
  FIcon.setParent(this); // found by tests; a member, it leaves its parent first
  connect(&FIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            FBalloonClickPending = false;
            const int code = EventCode(reason);
            if (code >= 0)
              Report(code);
          });
  connect(&FIcon, &QSystemTrayIcon::messageClicked, this, &TLinuxTrayArea::BalloonClicked);
}

void TLinuxTrayArea::BalloonClicked() {
  // The X11 tray reports any press on the icon while a balloon shows as a
  // click on the balloon, followed at once by the press itself; a click on
  // the balloon has no such follower.
  FBalloonClickPending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (FBalloonClickPending) {
          FBalloonClickPending = false;
          Report(teBalloonUserClick);
        }
      },
      Qt::QueuedConnection);
}

bool TLinuxTrayArea::Available() const {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TLinuxTrayArea::StatusNotifierHost() {
  // The same question Qt asks before it chooses the D-Bus tray.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface())
    return false;
  const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
  if (!bus.interface()->isServiceRegistered(watcher))
    return false;
  QDBusInterface props(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
  return props.property("IsStatusNotifierHostRegistered").toBool();
}

int TLinuxTrayArea::EventCode(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
  case QSystemTrayIcon::Trigger:
    return teLeftButtonDown;
  case QSystemTrayIcon::DoubleClick:
    return teLeftDoubleClick;
  case QSystemTrayIcon::MiddleClick:
    return teLeftDoubleClick;
  case QSystemTrayIcon::Context:
    return teRightButtonDown;
  default:
    return -1;
  }
}

void TLinuxTrayArea::Report(int code) {
  if (FCallback)
    FCallback(TrayCallbackMessage, code);
}

void TLinuxTrayArea::NotifyIcon(TTrayAction action, const TTrayInfo &info) {
  switch (action) {
  case taAdd:
  case taModify:
    if (info.uFlags == NIF_INFO) {
      // Reached only where no notification service runs: the X11 tray draws
      // the text as plain text, line breaks included.
      FIcon.showMessage(info.szInfoTitle, info.szInfo, QSystemTrayIcon::Information, OwnBalloonMs);
      return;
    }
    FIcon.setIcon(info.hIcon);
    FIcon.setToolTip(info.szTip);
    if (action == taAdd)
      FIcon.show();
    break;
  case taDelete:
    FIcon.hide();
    break;
  }
}

QPoint TLinuxTrayArea::CursorPos() const {
  return QCursor::pos();
}

void TLinuxTrayArea::SetPopupMenu(QMenu *menu) {
  FMenu = menu;
  // Status-notifier hosts show the menu themselves; an xembed tray leaves
  // the right click to the program, which opens the menu at the pointer.
  if (FStatusNotifier)
    FIcon.setContextMenu(menu);
}

void TLinuxTrayArea::PopupMenuAt(const QPoint &point) {
  if (FMenu)
    FMenu->popup(point);
}
