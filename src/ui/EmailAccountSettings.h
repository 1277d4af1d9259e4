#pragma once

#include "ui/AccountSettingsBase.h"

// "E-mail account settings": one incoming POP3 or IMAP account.
class TFormEditAccount : public TFormAccountSettingsBase {
  Q_OBJECT

public:
  explicit TFormEditAccount(QWidget *owner);

public slots:
  void ComboBoxProtocolChange(int index);

protected:
  void FormShow() override;
  void FillServerType(TAccountItemData &record) const override;
  TConnectionTest ConnectionTest() const override;
};
