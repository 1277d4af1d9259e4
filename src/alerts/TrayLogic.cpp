/*
 * Runs the program's tray icon on a TTrayArea. AddIcon fills TrayIconInfo and registers the
 * callback, and every later SetTrayIcon call reuses that record, so AddIcon comes first. While
 * TimerTrayIcon runs, the icon switches between the two pictures every 600 ms with a count tip.
 * Clicks on the icon, its balloon or a desktop notification stop the sound, end the blinking or
 * open the mail program through the OnStopSound and OnOpenDefaultMailClient hooks; an unset hook
 * is skipped.
 */
#include "alerts/TrayLogic.h"

#include <QPointer>

namespace {

// Made when used, so that they come in the language installed by then.
TTrayTip TipNoNewMessages() {
  return MakeTrayTip(TTrayLogic::tr("No new messages."));
}
TTrayTip TipQuitting() {
  return MakeTrayTip(TTrayLogic::tr("Quiting..."));
}

} // namespace

TTrayLogic::TTrayLogic(TTrayArea &area, TDesktopNotifier *notifier, QObject *parent)
    : QObject(parent), FArea(area), FNotifier(notifier) {
  TimerTrayIcon.setInterval(600);
  connect(&TimerTrayIcon, &QTimer::timeout, this, &TTrayLogic::TimerTrayIconTimer);
  // Without a notifier no action handler is set, and balloons go to the tray area instead.
  if (FNotifier)
    FNotifier->SetActionHandler(
        [this](TDesktopNotifier::TNotifyAction action) { NotifyAction(action); });
}

void TTrayLogic::SetTipText(const QString &text) {
  // Uses the idle picture, so a tip change during blinking shows that picture until the next timer
  // step.
  SetTrayIcon(FArea, TrayIconInfo, TrayIconDefault, MakeTrayTip(text), taModify);
}

void TTrayLogic::AddIcon() {
  InitTrayInfo(TrayIconInfo, this, TrayCallbackMessage);
  FArea.SetCallback([this](unsigned message, int code) { TrayCallback(message, code); });
  SetTrayIcon(FArea, TrayIconInfo, TrayIconDefault, TipNoNewMessages(), taAdd);
}

void TTrayLogic::RemoveIcon() {
  TimerTrayIcon.stop();
  FArea.SetAttention(false, TrayIconNotification1);
  SetTrayIcon(FArea, TrayIconInfo, TrayIconDefault, TipQuitting(), taDelete);
}

void TTrayLogic::TurnOffTrayBlinking() {
  TimerTrayIcon.stop();
  FArea.SetAttention(false, TrayIconNotification1);
  SetTrayIcon(FArea, TrayIconInfo, TrayIconDefault, TipNoNewMessages(), taModify);
}

void TTrayLogic::ShowBalloon(const QString &title, const QString &text) {
  const QString plain = PlainBalloonText(text);
  if (!FNotifier) {
    ShowTrayBalloon(FArea, TrayIconInfo, title, plain, 1000);
    return;
  }
  // The answer may come after this object is gone (at the end of the run).
  QPointer<TTrayLogic> self(this);
  // Only the notifier's title is cut here; the fallback passes the uncut title because
  // ShowTrayBalloon cuts it itself.
  FNotifier->Notify(CutUtf16(title, BalloonTitleMax), plain, [self, title, plain] {
    if (self)
      ShowTrayBalloon(self->FArea, self->TrayIconInfo, title, plain, 1000);
  });
}

void TTrayLogic::BalloonClick() {
  StopSound();
  TurnOffTrayBlinking();
  OpenDefaultMailClient();
}

void TTrayLogic::NotifyAction(TDesktopNotifier::TNotifyAction action) {
  switch (action) {
  case TDesktopNotifier::naDefault:
    BalloonClick();
    break;
  case TDesktopNotifier::naOpenMailProgram:
    // The user turns to the mail: nothing is left to signal.
    TurnOffTrayBlinking();
    OpenDefaultMailClient();
    break;
  case TDesktopNotifier::naStopSound:
    StopSound();
    break;
  }
}

void TTrayLogic::TimerTrayIconTimer() {
  // CopyTextToTip keeps at most 63 units, so this computed tip always ends in a zero.
  const TTrayTip tip = CopyTextToTip(NewEmailTip(NewEmailCount));
  TrayIconNotifyOn = !TrayIconNotifyOn;
  // With the first visible step, as the pictures' alternation.
  FArea.SetAttention(true, TrayIconNotification1);
  SetTrayIcon(FArea, TrayIconInfo, TrayIconNotifyOn ? TrayIconNotification1 : TrayIconDefault, tip,
              taModify);
}

void TTrayLogic::TrayCallback(unsigned message, int code) {
  // Messages other than TrayCallbackMessage are ignored.
  if (message != TrayCallbackMessage)
    return;
  switch (code) {
  case teLeftButtonDown:
    StopSound();
    break;
  case teLeftDoubleClick:
    StopSound();
    OpenDefaultMailClient();
    TurnOffTrayBlinking();
    break;
  case teRightButtonDown:
    // The callback carries no position, so the menu opens at the current cursor position.
    FArea.PopupMenuAt(FArea.CursorPos());
    break;
  case teBalloonUserClick:
    BalloonClick();
    break;
  default:
    break;
  }
}

void TTrayLogic::StopSound() {
  // Each hook is called only when set, so an unset one makes the click do nothing.
  if (OnStopSound)
    OnStopSound();
}

void TTrayLogic::OpenDefaultMailClient() {
  if (OnOpenDefaultMailClient)
    OnOpenDefaultMailClient();
}
