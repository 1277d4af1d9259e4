#include "ui/AccountSettingsBase.h"

#include "core/Error.h"
#include "mail/monitor/QueryEmails.h"
#include "ui/DPIFunctions.h"
#include "ui/DialogFonts.h"
#include "ui/Prompts.h"
#include "ui/ScaleFunctions.h"
#include "ui/TextRoom.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <climits>
#include <exception>
#include <thread>

namespace {

// Design geometry at 96 DPI.
constexpr int RowPitch = 27;
constexpr int LabelX = 16;
constexpr int FieldX = 168;
constexpr int FieldWidth = 240;
constexpr int FieldHeight = 21;
constexpr int ClientWidth = 440;

QComboBox *MakeList(QWidget *parent, const QStringList &items, int x, int y, int width) {
  auto *combo = new QComboBox(parent);
  UseDesignFont(combo, false);
  combo->addItems(items);
  combo->setGeometry(x, y, width, FieldHeight);
  return combo;
}

QPushButton *MakeButton(QWidget *parent, const QString &text, int x, int y, int width) {
  auto *button = new QPushButton(text, parent);
  button->setGeometry(x, y, width, 25);
  // Only the dialog's default button (Save) takes Enter, whichever has the focus.
  button->setAutoDefault(false);
  return button;
}

// Restores the normal cursor when a connection test ends, also by an error.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor &) = delete;
  TBusyCursor &operator=(const TBusyCursor &) = delete;
};

} // namespace

TFormAccountSettingsBase::TFormAccountSettingsBase(QWidget *owner, bool withProtocol,
                                                   int initialPort, const QString &portDefault)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  UseDesignFont(this, true);

  GroupBox1 = new QGroupBox(tr(" Options: "), this);
  int y = 24;
  Label1 = MakeLabel(GroupBox1, tr("Account display &name:"), LabelX, y);
  EditName = MakeEdit(GroupBox1, tr("E-mail account name"), FieldX, y - 3, FieldWidth);
  y += RowPitch;
  Label2 = MakeLabel(GroupBox1, tr("Mail server &host name:"), LabelX, y);
  EditHost = MakeEdit(GroupBox1, QStringLiteral("mail.example.com"), FieldX, y - 3, FieldWidth);
  if (withProtocol) {
    y += RowPitch;
    LabelProtocol = MakeLabel(GroupBox1, tr("&Protocol type:"), LabelX, y);
    ComboBoxProtocol =
        MakeList(GroupBox1, {QStringLiteral("POP3"), QStringLiteral("IMAP")}, FieldX, y - 3, 100);
  }
  y += RowPitch;
  Label4 = MakeLabel(GroupBox1, tr("Server host p&ort:"), LabelX, y);
  SpinEditPort = new QSpinBox(GroupBox1);
  UseDesignFont(SpinEditPort, false);
  SpinEditPort->setRange(INT_MIN, INT_MAX); // the field has no limits of its own
  SpinEditPort->setValue(initialPort);
  SpinEditPort->setGeometry(FieldX, y - 3, 100, FieldHeight + 1);
  LabelPortDefault = MakeLabel(GroupBox1, portDefault, FieldX + 108, y);
  y += RowPitch;
  Label5 = MakeLabel(GroupBox1, tr("&Login name:"), LabelX, y);
  EditLoginName =
      MakeEdit(GroupBox1, tr("My account login name"), FieldX, y - 3, FieldWidth);
  y += RowPitch;
  Label6 = MakeLabel(GroupBox1, tr("Login pass&word:"), LabelX, y);
  EditPassword = MakeEdit(GroupBox1, QString(), FieldX, y - 3, FieldWidth);
  EditPassword->setEchoMode(QLineEdit::Password);
  EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 9679")); // "●"

  y += 29;
  GroupBox2 = new QGroupBox(tr(" Security settings: "), GroupBox1);
  GroupBox2->setGeometry(LabelX, y, ClientWidth - 48, 80);
  Label8 = MakeLabel(GroupBox2, tr("Connection s&ecurity:"), 12, 24);
  ComboBoxSecurity = MakeList(
      GroupBox2, {tr("None"), QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS")},
      FieldX - LabelX, 21, 120);
  Label9 = MakeLabel(GroupBox2, tr("&Method:"), 12, 51);
  ComboBoxSSLMethod = MakeList(GroupBox2,
                               {QStringLiteral("SSLv2"), QStringLiteral("SSLv23"),
                                QStringLiteral("SSLv3 (default)"), QStringLiteral("TLSv1"),
                                QStringLiteral("TLSv1_1"), QStringLiteral("TLSv1_2")},
                               FieldX - LabelX, 48, 120);
  ComboBoxSSLMethod->setCurrentIndex(sslvSSLv3);

  y += 90;
  Button3 = MakeButton(GroupBox1, tr("&Test connection"), LabelX, y, 112);
  Label10 = MakeLabel(GroupBox1, tr("Test the specified connection settings."),
                      LabelX + 120, y + 5);
  if (withProtocol) {
    y += 31;
    CheckBoxImapIdle = new QCheckBox(tr("Get new mail at once (IMAP I&DLE)"), GroupBox1);
    UseDesignFont(CheckBoxImapIdle, false);
    CheckBoxImapIdle->setGeometry(LabelX, y, FieldX + FieldWidth - LabelX, 17);
    y -= 8; // the box is lower than a button
  }

  const int groupHeight = y + 25 + 12;
  GroupBox1->setGeometry(8, 4, ClientWidth - 16, groupHeight);
  const int buttonsY = 4 + groupHeight + 8;
  Button1 = MakeButton(this, tr("&Save"), ClientWidth - 8 - 75 - 6 - 75, buttonsY, 75);
  Button2 = MakeButton(this, tr("Cancel"), ClientWidth - 8 - 75, buttonsY, 75);
  setFixedSize(ClientWidth, buttonsY + 25 + 8);
  // Enter saves, Escape cancels; the captions lead to their fields.
  Button1->setDefault(true);
  SetBuddy(Label1, EditName);
  SetBuddy(Label2, EditHost);
  if (LabelProtocol)
    SetBuddy(LabelProtocol, ComboBoxProtocol);
  SetBuddy(Label4, SpinEditPort);
  SetBuddy(Label5, EditLoginName);
  SetBuddy(Label6, EditPassword);
  SetBuddy(Label8, ComboBoxSecurity);
  SetBuddy(Label9, ComboBoxSSLMethod);
  SpinEditPort->setAccessibleDescription(LabelPortDefault->text());

  connect(Button1, &QPushButton::clicked, this, &TFormAccountSettingsBase::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, &TFormAccountSettingsBase::Button3Click);
  connect(&FTester, &TConnectionTestRunner::Ended, this, &TFormAccountSettingsBase::TestEnded);
  // activated: only the user's choice, never a position set by the program.
  connect(ComboBoxSecurity, &QComboBox::activated, this,
          &TFormAccountSettingsBase::ComboBoxSecurityChange);

  // The creation handler: scaling to the run's display scale, nothing else.
  try {
    ScaleForm(this, DisplayScale);
    MakeRoomForTexts(this);
  } catch (const TError &error) {
    ShowErrorReport(error.Message());
  }
}

int TFormAccountSettingsBase::PortValue() const {
  bool ok = false;
  const int port = SpinEditPort->cleanText().toInt(&ok);
  return ok ? port : 0;
}

void TFormAccountSettingsBase::FillDataFromForm(TAccountItemData &record) const {
  record.ItemName = EditName->text();
  record.HostName = EditHost->text();
  record.Port = PortValue();
  record.LoginName = EditLoginName->text();
  record.Password = EditPassword->text();
  // A list showing no entry (a stored value it does not offer) leaves the field as it is.
  if (ComboBoxSecurity->currentIndex() >= 0)
    record.Security = static_cast<TAccountSecurity>(ComboBoxSecurity->currentIndex());
  if (ComboBoxSSLMethod->currentIndex() >= 0)
    record.SSLMethod = static_cast<TIdSSLVersion>(ComboBoxSSLMethod->currentIndex());
  FillServerType(record);
}

void TFormAccountSettingsBase::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (AlreadyFilled)
    return;
  AlreadyFilled = true;
  FormShow();
}

void TFormAccountSettingsBase::FormShow() {
  if (!AccountItemData)
    return;
  const TAccountItemData &data = *AccountItemData;
  if (!data.ItemName.isEmpty())
    EditName->setText(data.ItemName);
  if (!data.HostName.isEmpty())
    EditHost->setText(data.HostName);
  if (data.Port != 0)
    SpinEditPort->setValue(data.Port);
  if (!data.LoginName.isEmpty())
    EditLoginName->setText(data.LoginName);
  if (!data.Password.isEmpty())
    EditPassword->setText(data.Password);
  // A stored value outside the list shows no entry.
  ComboBoxSecurity->setCurrentIndex(data.Security < ComboBoxSecurity->count() ? data.Security : -1);
  ComboBoxSSLMethod->setCurrentIndex(data.SSLMethod < ComboBoxSSLMethod->count() ? data.SSLMethod
                                                                                 : -1);
}

void TFormAccountSettingsBase::Button1Click() {
  if (AccountItemData)
    FillDataFromForm(*AccountItemData);
  accept();
}

void TFormAccountSettingsBase::ComboBoxSecurityChange(int index) {
  const bool secured = index != asNone;
  Label9->setEnabled(secured);
  ComboBoxSSLMethod->setEnabled(secured);
}

void TFormAccountSettingsBase::Button3Click() {
  if (FTester.Running())
    return; // one test at a time
  // A temporary record: a test never changes the record being edited.
  TAccountItemData temporary;
  FillDataFromForm(temporary);
  FTester.Start(MailSettings, temporary, ConnectionTest());
  Button3->setEnabled(false);
  Label10->setText(tr("Testing the connection..."));
}

void TFormAccountSettingsBase::TestEnded(bool connected, const QString &failure,
                                         std::exception_ptr error) {
  Button3->setEnabled(true);
  Label10->setText(tr("Test the specified connection settings."));
  // An error leaves for the general error report, as from the handler.
  if (error)
    std::rethrow_exception(error);
  if (connected)
    Prompts().MessageDlg(tr("Connection successful."), mtInformation, mbOK);
  else
    Prompts().MessageDlg(tr("Connecting to server failed.") +
                             (failure.isEmpty() ? QString() : QStringLiteral("\n\n") + failure),
                         mtWarning, mbCancel);
}

void TFormAccountSettingsBase::AbandonTest() {
  if (!FTester.Running())
    return;
  // The worker's connection closes at once and is joined; its result is dropped.
  FTester.Cancel();
  Button3->setEnabled(true);
  Label10->setText(tr("Test the specified connection settings."));
}

void TFormAccountSettingsBase::done(int result) {
  AbandonTest();
  QDialog::done(result);
}

TFormAccountSettingsBase::~TFormAccountSettingsBase() {
  AbandonTest();
}
