/*
 * Builds the send-settings dialog from fixed design coordinates, then scales it and widens it for
 * long captions before loading the stored From, To, CC and subject texts. The four edit fields are
 * the live state: SendSettings reads them directly, Save writes them to the program settings file,
 * and Cancel reloads the stored values over any edits. The SMTP button opens a second dialog on
 * the shared outgoing account, saving it when accepted and reloading it from its file otherwise.
 */
#include "ui/SendEMail.h"

#include "core/Error.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "ui/DPIFunctions.h"
#include "ui/DialogFonts.h"
#include "ui/Prompts.h"
#include "ui/SMTPAccountSettings.h"
#include "ui/ScaleFunctions.h"
#include "ui/TextRoom.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

TFormEMail *FormEMail = nullptr;

namespace {

// Puts a caption at the design column x = 16; adjustSize makes it exactly as wide as its text, the
// width later compared against its caption.
QLabel *MakeLabel(QWidget *parent, const QString &text, int y) {
  auto *label = new QLabel(text, parent);
  UseDesignFont(label, false);
  label->move(16, y);
  label->adjustSize();
  return label;
}

QLineEdit *MakeEdit(QWidget *parent, const QString &text, int y) {
  auto *edit = new QLineEdit(text, parent);
  UseDesignFont(edit, false);
  // Fields start at x = 128 and sit 3 pixels higher than their label so the texts line up; 240
  // wide ends at x = 368, the same right edge as the SMTP button (16 + 352).
  edit->setGeometry(128, y - 3, 240, 21);
  return edit;
}

QPushButton *MakeButton(QWidget *parent, const QString &text, int x, int y, int width) {
  auto *button = new QPushButton(text, parent);
  button->setGeometry(x, y, width, 25);
  // With auto-default off, focusing a button does not make it the Enter target, so Enter stays
  // with Save, which is made the default below.
  button->setAutoDefault(false);
  return button;
}

} // namespace

TFormEMail::TFormEMail(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(tr("Send e-mail settings"));
  UseDesignFont(this, true);
  const TSendSettings initial = TSendSettings::Defaults();

  GroupBox1 = new QGroupBox(tr(" Options: "), this);
  GroupBox1->setGeometry(8, 4, 384, 172);
  Label1 = MakeLabel(GroupBox1, tr("&From address:"), 24);
  EditFrom = MakeEdit(GroupBox1, initial.From, 24);
  Label2 = MakeLabel(GroupBox1, tr("&To address:"), 51);
  EditTo = MakeEdit(GroupBox1, initial.To, 51);
  Label3 = MakeLabel(GroupBox1, tr("&CC:"), 78);
  EditCC = MakeEdit(GroupBox1, initial.CC, 78);
  Label4 = MakeLabel(GroupBox1, tr("&Prepend subject:"), 105);
  EditSubject = MakeEdit(GroupBox1, initial.Subject, 105);
  Button3 = MakeButton(GroupBox1, tr("&Outgoing e-mail SMTP server settings..."), 16, 134, 352);

  Button1 = MakeButton(this, tr("&Save"), 236, 184, 75);
  Button2 = MakeButton(this, tr("Cancel"), 317, 184, 75);
  // The size is fixed, so the user cannot resize the dialog; MakeRoomForTexts keeps it fixed when
  // it widens the dialog.
  setFixedSize(400, 217);
  Button1->setDefault(true);
  SetBuddy(Label1, EditFrom);
  SetBuddy(Label2, EditTo);
  SetBuddy(Label3, EditCC);
  SetBuddy(Label4, EditSubject);

  connect(Button1, &QPushButton::clicked, this, &TFormEMail::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormEMail::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TFormEMail::Button3Click);
  // The close box (and Escape) only hide the window: typed texts stay live.

  FormCreate();
}

// Only the registered instance clears the global, so destroying any other TFormEMail leaves
// FormEMail pointing where it did.
TFormEMail::~TFormEMail() {
  if (FormEMail == this)
    FormEMail = nullptr;
}

void TFormEMail::FormCreate() {
  try {
    // Scaling comes first, so that MakeRoomForTexts measures the captions against the scaled
    // widths.
    ScaleForm(this, DisplayScale);
    MakeRoomForTexts(this);
  } catch (const TError &error) {
    // The handler ends here; the dialog is still created.
    ShowErrorReport(error.Message());
    // On failure LoadSettings is skipped, so the fields keep the TSendSettings::Defaults texts set
    // in the constructor.
    return;
  }
  LoadSettings();
}

TSendSettings TFormEMail::SendSettings() const {
  return {EditFrom->text(), EditTo->text(), EditCC->text(), EditSubject->text()};
}

void TFormEMail::LoadSettings() {
  const TSendSettings stored = TSendSettings::Load(GetSettingsFileName());
  EditFrom->setText(stored.From);
  EditTo->setText(stored.To);
  EditCC->setText(stored.CC);
  EditSubject->setText(stored.Subject);
}

void TFormEMail::SaveSettings() {
  TIniFile ini(GetSettingsFileName());
  SendSettings().Save(ini);
}

void TFormEMail::Button1Click() {
  // The fields are written before accept closes the dialog, and they keep the saved texts.
  SaveSettings();
  accept();
}

void TFormEMail::Button2Click() {
  // Reloading after reject puts the stored values back, so edits made before Cancel do not reach
  // the next forward.
  reject();
  LoadSettings();
}

void TFormEMail::Button3Click() {
  // With no account assigned, the button does nothing.
  if (!OutgoingEmailAccount)
    return;
  TAccountItemData &outgoing = *OutgoingEmailAccount;
  // Its stored secrets are kept until the keyring opens and they can be read.
  if (outgoing.Sealed) {
    Prompts().MessageDlg(tr("The keyring is locked: the outgoing account can be changed once it "
                            "is unlocked."),
                         mtInformation, mbOK);
    return;
  }
  // The dialog is owned here and parented to this one, and it is destroyed when the method
  // returns.
  auto dialog = std::make_unique<TFormEditSMTPAccount>(this);
  dialog->AccountItemData = &outgoing;
  if (dialog->exec() == QDialog::Accepted) {
    // Only an accepted dialog copies its fields into the shared account and writes the account
    // out.
    dialog->FillDataFromForm(outgoing);
    SaveAccountItem(outgoing);
  } else {
    // Whatever the dialog did, the stored account is the one in force.
    LoadAccountItem(outgoing.FileName, outgoing);
  }
}
