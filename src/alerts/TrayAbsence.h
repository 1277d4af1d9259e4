#pragma once

#include "alerts/DesktopNotifier.h"
#include "alerts/TrayIcon.h"

#include <QObject>
#include <QTimer>
#include <functional>

// Keeps the program reachable on a desktop without a notification area:
// when none has shown up a while after the start, the window opens (if the
// program started hidden) and one notification says so, its action opening
// the window. A tray that comes later takes the icon as usual.
class TTrayAbsence : public QObject {
  Q_OBJECT
public:
  TTrayAbsence(TTrayArea &area, TDesktopNotifier *notifier, std::function<void()> showWindow,
               QObject *parent = nullptr);

  void Start(int graceMs, bool startedHidden);
  // Whether the notice went to the desktop's notification service.
  bool Announced() const { return FAnnounced; }

  static QString NoticeTitle();
  static QString NoticeText();
  static QString NoticeAction();

private:
  void Check();

  TTrayArea &FArea;
  TDesktopNotifier *FNotifier;
  std::function<void()> FShowWindow;
  QTimer FTimer;
  bool FStartedHidden = false;
  bool FAnnounced = false;
};
