#pragma once

#include "alerts/DesktopNotifier.h"
#include "alerts/TrayIcon.h"
#include "platform/linux/StatusNotifierItem.h"

#include <QDBusServiceWatcher>
#include <QObject>
#include <QSystemTrayIcon>
#include <optional>

// The tray area of today's desktops. Our own status-notifier item (D-Bus)
// wherever a watcher runs, registered again whenever a watcher appears; the
// toolkit's xembed icon (the X11 system tray) only while no watcher runs,
// and only when the toolkit chose xembed for this process: it decides its
// own tray path once, at the first icon, which is why it is not left to it.
// Status-notifier hosts report no double click, so secondary activation (the
// middle button) counts as one there, as the middle button does on xembed.
// The tray's own balloon exists only on xembed: elsewhere (a status-notifier
// item, or no tray) a balloon that reaches the area, because no notification
// service took it, waits for a service to appear and goes out as a desktop
// notification then, unless the blinking it came with has stopped by then.
class TLinuxTrayArea : public QObject, public TTrayArea {
  Q_OBJECT
public:
  explicit TLinuxTrayArea(QDBusConnection bus = QDBusConnection::sessionBus());

  void NotifyIcon(TTrayAction action, const TTrayInfo &info) override;
  QPoint CursorPos() const override;
  void SetPopupMenu(QMenu *menu) override;
  void PopupMenuAt(const QPoint &point) override;
  void SetCallback(TCallback callback) override { FCallback = std::move(callback); }
  void SetAttention(bool on, const QIcon &attentionIcon) override;

  // The code a tray activation is reported with; -1 for none.
  static int EventCode(QSystemTrayIcon::ActivationReason reason);
  // True while a tray host shows the icon (or can show it).
  bool Available() const override;

  // True when a status-notifier host (D-Bus) shows the icons.
  static bool StatusNotifierHost(QDBusConnection bus = QDBusConnection::sessionBus());

  TStatusNotifierItem &Item() { return FItem; }

  // Where balloons go when the xembed tray does not show the icon; null: nowhere.
  void SetBalloonNotifier(TDesktopNotifier *notifier) { FNotifier = notifier; }
  // True while a balloon waits for a notification service.
  bool BalloonWaiting() const { return FWaiting.has_value(); }

signals:
  // Available() may have changed.
  void AvailabilityChanged();

private:
  void Report(int code);
  void BalloonClicked();
  // Shows the icon on the one path that fits the desktop now.
  void ChoosePath();
  // True when the xembed tray shows the icon, and with it the tray's balloons.
  bool XembedShown() const;
  void SendWaitingBalloon();

  TStatusNotifierItem FItem;
  // The toolkit's icon is a status-notifier item of its own: never shown.
  // Asked before the icon member is made, when the toolkit asks the same.
  bool FToolkitUsesDBus = false;
  QSystemTrayIcon FIcon;
  QMenu *FMenu = nullptr;
  bool FShown = false;
  TCallback FCallback;
  // A press on the icon while a balloon shows reports a balloon click first;
  // it waits for the activation of that press, which cancels it.
  bool FBalloonClickPending = false;

  struct TBalloon {
    QString Title;
    QString Text;
  };
  TDesktopNotifier *FNotifier = nullptr;
  QDBusServiceWatcher FServiceWatcher;
  std::optional<TBalloon> FWaiting;
};
