#pragma once

#include "alerts/TrayIcon.h"

#include <QObject>
#include <QSystemTrayIcon>

// The tray area on QSystemTrayIcon. Xembed trays (the X11 system tray
// protocol) report clicks and double clicks; status-notifier hosts (D-Bus)
// report activation, secondary activation and a menu request, but no double
// click, so the middle button / secondary activation also counts as one.
class TLinuxTrayArea : public QObject, public TTrayArea {
  Q_OBJECT
public:
  TLinuxTrayArea();

  void NotifyIcon(TTrayAction action, const TTrayInfo &info) override;
  QPoint CursorPos() const override;
  void SetPopupMenu(QMenu *menu) override;
  void PopupMenuAt(const QPoint &point) override;
  void SetCallback(TCallback callback) override { FCallback = std::move(callback); }

  // The code a tray activation is reported with; -1 for none.
  static int EventCode(QSystemTrayIcon::ActivationReason reason);
  // Balloon text as the desktop should show it: plain text, made safe for a
  // notification service that reads markup, or for Qt's own rich-text balloon.
  static QString BalloonText(const QString &text, bool desktopNotifications);

  // True when a status-notifier host (D-Bus) shows the icons.
  static bool StatusNotifierHost();

private:
  void Report(int code);

  QSystemTrayIcon FIcon;
  QMenu *FMenu = nullptr;
  bool FStatusNotifier = false;
  TCallback FCallback;
};
