/*
 * Start arms a single-shot timer, so Check runs once after the grace period. If a notification
 * area exists by then, Check does nothing.
 */
#include "alerts/TrayAbsence.h"

TTrayAbsence::TTrayAbsence(TTrayArea &area, TDesktopNotifier *notifier,
                           std::function<void()> showWindow, QObject *parent)
    : QObject(parent), FArea(area), FNotifier(notifier), FShowWindow(std::move(showWindow)) {
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &TTrayAbsence::Check);
}

QString TTrayAbsence::NoticeTitle() {
  return tr("Vandrel has no tray icon");
}

QString TTrayAbsence::NoticeText() {
  return tr("This desktop shows no notification area. Vandrel keeps checking your mail; "
            "open its window from here or by starting Vandrel again.");
}

QString TTrayAbsence::NoticeAction() {
  return tr("Open window");
}

void TTrayAbsence::Start(int graceMs, bool startedHidden) {
  FStartedHidden = startedHidden;
  FTimer.start(graceMs);
}

void TTrayAbsence::Check() {
  if (FArea.Available())
    return;
  // Only a hidden start needs the window opened; a shown window is already reachable.
  if (FStartedHidden && FShowWindow)
    FShowWindow();
  if (!FNotifier)
    return;
  // The notice's action reuses FShowWindow. FAnnounced takes whatever the service reports,
  // possibly after this call returns.
  FNotifier->Announce(NoticeTitle(), NoticeText(), NoticeAction(), FShowWindow,
                      [this](bool shown) { FAnnounced = shown; });
}
