#pragma once

#include "core/ProgramSettings.h"
#include "storage/AccountItems.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Send e-mail settings". One instance lives for the whole run: the current
// texts of its four fields are the live forwarding settings, saved or not.
class TFormEMail : public QDialog {
  Q_OBJECT

public:
  // Reads the stored values into the fields.
  explicit TFormEMail(QWidget *owner = nullptr);
  ~TFormEMail() override; // clears FormEMail when it is this window

  // The outgoing account the SMTP dialog edits; not owned. Its FileName is
  // the program settings file.
  TAccountItemData *OutgoingEmailAccount = nullptr;

  QGroupBox *GroupBox1;
  QLabel *Label1;
  QLineEdit *EditFrom;
  QLabel *Label2;
  QLineEdit *EditTo;
  QLabel *Label3;
  QLineEdit *EditCC;
  QLabel *Label4;
  QLineEdit *EditSubject;
  QPushButton *Button3;
  QPushButton *Button1;
  QPushButton *Button2;

  // The four fields as they are now: what the next forward uses.
  TSendSettings SendSettings() const;

  // Puts the stored values into the fields; a key not stored gives its
  // initial text, so unsaved edits are always dropped.
  void LoadSettings();
  // Writes the four fields to the program settings file.
  void SaveSettings();

public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();

private:
  void FormCreate();
};

// The one instance, created at program entry; nullptr before that.
extern TFormEMail *FormEMail;
