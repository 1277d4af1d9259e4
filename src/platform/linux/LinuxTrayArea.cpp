#include "platform/linux/LinuxTrayArea.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QMenu>

namespace {

// How long a balloon of Qt's own stays where no desktop service shows them;
// a notification service decides for itself (-1).
constexpr int OwnBalloonMs = 10000;

} // namespace

TLinuxTrayArea::TLinuxTrayArea() : FStatusNotifier(StatusNotifierHost()) {
  connect(&FIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            const int code = EventCode(reason);
            if (code >= 0)
              Report(code);
          });
  connect(&FIcon, &QSystemTrayIcon::messageClicked, this, [this] { Report(teBalloonUserClick); });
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

QString TLinuxTrayArea::BalloonText(const QString &text, bool desktopNotifications) {
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (desktopNotifications)
    return plain.toHtmlEscaped(); // the body markup of desktop notifications
  // Qt's own balloon guesses the format from the text; make it rich text
  // whose every character is escaped, so it shows exactly as written.
  QString html = plain.toHtmlEscaped();
  html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<qt>") + html + QStringLiteral("</qt>");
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
      // The title is the program's own text; the summary of a desktop
      // notification is plain text anyway.
      FIcon.showMessage(info.szInfoTitle, BalloonText(info.szInfo, FStatusNotifier),
                        QSystemTrayIcon::Information, FStatusNotifier ? -1 : OwnBalloonMs);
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
