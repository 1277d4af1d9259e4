#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The small box an account dialog shows while a sign-in with a code waits:
// the address to open on another device and the code to enter there, both
// selectable, and Cancel. Closing the box in any way (Cancel, Escape, the
// window's close button) is a cancel; the dialog ends the sign-in then.
class TDeviceCodeBox : public QDialog {
  Q_OBJECT

public:
  explicit TDeviceCodeBox(QWidget *parent);

  // Opens the box while the provider is asked for a code (Cancel works
  // already).
  void ShowWaiting();
  // Shows the code and the address; complete, where the provider gave one,
  // carries the code already and is offered as well.
  void ShowCode(const QString &code, const QString &address, const QString &complete);

  QLabel *LabelAddress;
  QLabel *LabelCode;
  QPushButton *ButtonCancel;
};
