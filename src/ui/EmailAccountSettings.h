#pragma once

#include "ui/AccountSettingsBase.h"

struct TDiscoveredSettings;

// "E-mail account settings": one incoming POP3 or IMAP account. A dialog for
// a new account can find the settings from the address first.
class TFormEditAccount : public TFormAccountSettingsBase {
  Q_OBJECT

public:
  explicit TFormEditAccount(QWidget *owner, bool findSettings = false);

  // Fills the fields from what a search found (the incoming server: IMAP
  // where offered); the user confirms with Save.
  void FillFromFound(const TDiscoveredSettings &settings);

public slots:
  void ComboBoxProtocolChange(int index);

protected:
  void FormShow() override;
  void FillServerType(TAccountItemData &record) const override;
  TConnectionTest ConnectionTest() const override;

private:
  QString FFilledName; // the display name a search may replace
};
