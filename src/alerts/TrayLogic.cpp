#include "alerts/TrayLogic.h"

namespace {

const TTrayTip TipNoNewMessages = MakeTrayTip(QStringLiteral("No new messages."));
const TTrayTip TipQuitting = MakeTrayTip(QStringLiteral("Quiting..."));

} // namespace

TTrayLogic::TTrayLogic(TTrayArea &area, QObject *parent) : QObject(parent), FArea(area) {
  TimerTrayIcon.setInterval(600);
  connect(&TimerTrayIcon, &QTimer::timeout, this, &TTrayLogic::TimerTrayIconTimer);
}

void TTrayLogic::AddIcon() {
  InitTrayInfo(TrayIconInfo, this, TrayCallbackMessage);
  FArea.SetCallback([this](unsigned message, int code) { TrayCallback(message, code); });
  SetTrayIcon(FArea, TrayIconInfo, TrayIconDefault, TipNoNewMessages, taAdd);
}

void TTrayLogic::RemoveIcon() {
  TimerTrayIcon.stop();
  SetTrayIcon(FArea, TrayIconInfo, TrayIconDefault, TipQuitting, taDelete);
}

void TTrayLogic::TurnOffTrayBlinking() {
  TimerTrayIcon.stop();
  SetTrayIcon(FArea, TrayIconInfo, TrayIconDefault, TipNoNewMessages, taModify);
}

void TTrayLogic::ShowBalloon(const QString &title, const QString &text) {
  ShowTrayBalloon(FArea, TrayIconInfo, title, text, 1000);
}

void TTrayLogic::TimerTrayIconTimer() {
  const TTrayTip tip = CopyTextToTip(NewEmailTip(NewEmailCount));
  TrayIconNotifyOn = !TrayIconNotifyOn;
  SetTrayIcon(FArea, TrayIconInfo, TrayIconNotifyOn ? TrayIconNotification1 : TrayIconDefault, tip,
              taModify);
}

void TTrayLogic::TrayCallback(unsigned message, int code) {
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
    FArea.PopupMenuAt(FArea.CursorPos());
    break;
  case teBalloonUserClick:
    StopSound();
    TurnOffTrayBlinking();
    OpenDefaultMailClient();
    break;
  default:
    break;
  }
}

void TTrayLogic::StopSound() {
  if (OnStopSound)
    OnStopSound();
}

void TTrayLogic::OpenDefaultMailClient() {
  if (OnOpenDefaultMailClient)
    OnOpenDefaultMailClient();
}
