#include "ui/EmailAccountSettings.h"

#include "mail/discover/DiscoveredSettings.h"
#include "mail/monitor/QueryEmails.h"
#include "ui/AccountFinderPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

TFormEditAccount::TFormEditAccount(QWidget *owner, bool findSettings)
    : TFormAccountSettingsBase(owner, true, 995, tr("Default: 995"), findSettings) {
  setWindowTitle(tr("E-mail account settings"));
  // The port label follows the user's choice; the port follows only while it
  // holds the other protocol's default, so a typed port is never changed.
  connect(ComboBoxProtocol, &QComboBox::activated, this, &TFormEditAccount::ComboBoxProtocolChange);
  // Push is an IMAP command: the box is offered only while IMAP is chosen.
  connect(ComboBoxProtocol, &QComboBox::currentIndexChanged, this,
          [this](int index) { CheckBoxImapIdle->setEnabled(index == asIMAP); });
  CheckBoxImapIdle->setEnabled(ComboBoxProtocol->currentIndex() == asIMAP);
  if (FinderPanel) {
    connect(FinderPanel, &TAccountFinderPanel::Found, this, &TFormEditAccount::FillFromFound);
    FinderPanel->EditAddress->setFocus(); // a new account starts from its address
    FFilledName = EditName->text();       // the initial text, replaced by a fill
  }
}

void TFormEditAccount::FillFromFound(const TDiscoveredSettings &settings) {
  const auto &server = settings.Incoming();
  if (!server)
    return;
  // A name the user typed stays; the initial text or an earlier fill does not.
  if (EditName->text() == FFilledName) {
    FFilledName = settings.Address;
    EditName->setText(FFilledName);
  }
  EditHost->setText(server->Host);
  ComboBoxProtocol->setCurrentIndex(server->Protocol);
  ComboBoxProtocolChange(server->Protocol);
  SpinEditPort->setValue(server->Port);
  EditLoginName->setText(server->LoginName);
  ComboBoxSecurity->setCurrentIndex(server->Security);
  ComboBoxSecurityChange(server->Security);
  // Whatever TLS version both sides support, from 1.2 up.
  ComboBoxSSLMethod->setCurrentIndex(sslvSSLv23);
  SetSignIn(server->SignIn, server->OAuth2Provider);
  // The password, or the browser sign-in, is all that is left (a profile
  // without a client id says so instead, and the focus stays).
  if (server->SignIn == smPassword)
    EditPassword->setFocus();
  else if (ButtonSignIn->isEnabled())
    ButtonSignIn->setFocus();
}

void TFormEditAccount::FormShow() {
  TFormAccountSettingsBase::FormShow();
  if (!AccountItemData)
    return;
  ComboBoxProtocol->setCurrentIndex(
      AccountItemData->ServerType < ComboBoxProtocol->count() ? AccountItemData->ServerType : -1);
  CheckBoxImapIdle->setChecked(AccountItemData->ImapIdle);
}

void TFormEditAccount::FillServerType(TAccountItemData &record) const {
  if (ComboBoxProtocol->currentIndex() >= 0)
    record.ServerType = static_cast<TServerAccountType>(ComboBoxProtocol->currentIndex());
  record.ImapIdle = record.ServerType == asIMAP && CheckBoxImapIdle->isChecked();
}

void TFormEditAccount::ComboBoxProtocolChange(int index) {
  if (index == asPOP3) {
    LabelPortDefault->setText(tr("Default: 995"));
    SpinEditPort->setAccessibleDescription(LabelPortDefault->text());
    if (PortValue() == 993)
      SpinEditPort->setValue(995);
  } else if (index == asIMAP) {
    LabelPortDefault->setText(tr("Default: 993"));
    SpinEditPort->setAccessibleDescription(LabelPortDefault->text());
    if (PortValue() == 995)
      SpinEditPort->setValue(993);
  }
  LabelPortDefault->adjustSize();
}

TFormAccountSettingsBase::TConnectionTest TFormEditAccount::ConnectionTest() const {
  if (ComboBoxProtocol->currentIndex() == asIMAP)
    return [](TCheckContext &context, const TAccountItemData &account, QString &failure) {
      return TestIMAPConnection(context, account, &failure);
    };
  return [](TCheckContext &context, const TAccountItemData &account, QString &) {
    return TestPOP3Connection(context, account);
  };
}
