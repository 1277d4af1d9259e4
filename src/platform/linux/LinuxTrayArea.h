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
  // True while a tray host shows the icon (or can show it).
  bool Available() const override;

  // True when a status-notifier host (D-Bus) shows the icons.
  static bool StatusNotifierHost();

private:
  void Report(int code);
  void BalloonClicked();

  QSystemTrayIcon FIcon;
  QMenu *FMenu = nullptr;
  bool FStatusNotifier = false;
  TCallback FCallback;
  // A press on the icon while a balloon shows reports a balloon click first;
  // it waits for the activation of that press, which cancels it.
  bool FBalloonClickPending = false;
};
