#pragma once

#include "alerts/DesktopNotifier.h"
#include "alerts/TrayIcon.h"

#include <QObject>
#include <QTimer>
#include <functional>

// The tray state of the main window: idle or blinking, the tips, the balloon
// and what a click on the icon or the balloon does.
class TTrayLogic : public QObject {
  Q_OBJECT
public:
  // notifier: the desktop's notification service, or null for the tray's
  // own balloons only.
  explicit TTrayLogic(TTrayArea &area, TDesktopNotifier *notifier = nullptr,
                      QObject *parent = nullptr);

  // What the clicks trigger; set by the owner.
  std::function<void()> OnStopSound;
  std::function<void()> OnOpenDefaultMailClient;

  // Adds the icon: idle picture, "No new messages.".
  void AddIcon();
  // Removes the icon, passing "Quiting...".
  void RemoveIcon();
  // Shows text as the tip of the idle icon.
  void SetTipText(const QString &text);
  void TurnOffTrayBlinking();
  void StartTrayBlinking() { TimerTrayIcon.start(); }
  bool IsBlinking() const { return TimerTrayIcon.isActive(); }
  // A desktop notification where a service runs, else the tray's balloon;
  // both get plain text, one line per message.
  void ShowBalloon(const QString &title, const QString &text);
  // The user clicked the balloon: stop the sound, stop blinking, open mail.
  void BalloonClick();
  // An answer to a desktop notification.
  void NotifyAction(TDesktopNotifier::TNotifyAction action);
  // One blink step.
  void TimerTrayIconTimer();
  // A callback of the tray area.
  void TrayCallback(unsigned message, int code);

  TTrayInfo TrayIconInfo;
  QIcon TrayIconDefault;
  QIcon TrayIconNotification1;
  bool TrayIconNotifyOn = false;
  int NewEmailCount = 0;
  QTimer TimerTrayIcon;

private:
  void StopSound();
  void OpenDefaultMailClient();

  TTrayArea &FArea;
  TDesktopNotifier *FNotifier;
};
