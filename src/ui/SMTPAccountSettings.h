#pragma once

#include "ui/AccountSettingsBase.h"

// "SMTP account settings": the one outgoing account that forwards mail.
class TFormEditSMTPAccount : public TFormAccountSettingsBase {
  Q_OBJECT

public:
  explicit TFormEditSMTPAccount(QWidget *owner);

protected:
  void FillServerType(TAccountItemData &record) const override;
  TConnectionTest ConnectionTest() const override;
};
