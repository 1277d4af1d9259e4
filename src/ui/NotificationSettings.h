#pragma once

#include "storage/NotifyItems.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// True on a system locked to store apps, where the run-a-program action is
// hidden. No such mode exists on Linux.
bool IsWindowsSMode();

// The chooser filters of the two "..." buttons (Qt filter syntax).
QString AudioFileFilter();
QString ExecuteFileFilter();

// "Notification settings": edits one notification item. The dialog never
// writes files; its opener stores the record after OK.
class TFormNotificationSettings : public QDialog {
  Q_OBJECT

public:
  explicit TFormNotificationSettings(QWidget *owner);

  // Set on the first showing, so the record is copied in only once.
  bool AlreadyFilled = false;
  // Not owned; set by the opener before the dialog is shown.
  TNotifyItemData *NotifyItemData = nullptr;

  QGroupBox *GroupBox1;
  QLabel *Label5;
  QLineEdit *EditName;
  QLabel *Label2;
  QLineEdit *EditSender;
  QLabel *Label1;
  QLineEdit *EditSubject;
  QLabel *Label3;
  QGroupBox *GroupBox4;
  QCheckBox *CheckBoxPlaySound;
  QLabel *Label4;
  QLineEdit *EditNotificationAudioFileName;
  QPushButton *Button2;
  QCheckBox *CheckBoxLoopAudio;
  QCheckBox *CheckBoxPopUpBalloon;
  QCheckBox *CheckBoxSendEMail;
  QLabel *Label9;
  QCheckBox *CheckBoxExecute;
  QLabel *Label11;
  QLineEdit *EditExecute;
  QPushButton *Button8;
  QPushButton *Button1;
  QPushButton *Button3;

  // Copies the controls into NotifyItemData, without any check.
  void SaveNotificationItem();

public slots:
  void Button1Click();
  void Button2Click();
  void Button8Click();
  void Label9Click();

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void FormCreate();
  void FormShow();
};
