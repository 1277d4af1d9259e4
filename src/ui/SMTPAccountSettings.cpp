/*
 * Configures the shared account settings form for an outgoing SMTP account: a default port of 465,
 * records marked asSMTP, and a connection test that calls TestSMTPConnection and ignores the
 * string argument.
 */
#include "ui/SMTPAccountSettings.h"

#include "mail/monitor/QueryEmails.h"

TFormEditSMTPAccount::TFormEditSMTPAccount(QWidget *owner)
    : TFormAccountSettingsBase(owner, false, 465, tr("Default: 465 (25)")) {
  setWindowTitle(tr("SMTP account settings"));
}

void TFormEditSMTPAccount::FillServerType(TAccountItemData &record) const {
  record.ServerType = asSMTP;
}

TFormAccountSettingsBase::TConnectionTest TFormEditSMTPAccount::ConnectionTest() const {
  return [](TCheckContext &context, const TAccountItemData &account, QString &) {
    return TestSMTPConnection(context, account);
  };
}
