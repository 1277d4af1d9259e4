// The account sign-in as the checks need it: the notice of an expired
// sign-in, and a refresh token the provider replaced.

#include "alerts/DesktopNotifier.h"
#include "ui/AccountListPanel.h"
#include "ui/FormMain.h"

#include <QTimer>
#include <QTreeWidget>

// Once per expiry: every check until the user signs in fails the same way.
void TFormMain::NoticeSignInExpired(const TAccountItemData &account, const TAccountStatus &status) {
  if (status.Outcome != aoFailed || !status.SignInExpired) {
    if (status.Outcome == aoOk)
      FSignInNoticed.remove(account.GUID);
    return;
  }
  if (FSignInNoticed.contains(account.GUID) || !FServices.Notifier)
    return;
  FSignInNoticed.insert(account.GUID);
  const QUuid guid = account.GUID;
  FServices.Notifier->Announce(
      tr("Sign-in expired"),
      tr("%1: sign in again so that the account is checked.").arg(account.ItemName), tr("Sign in"),
      // Not from inside the notification service's signal: the dialog is modal.
      [this, guid] { QTimer::singleShot(0, this, [this, guid] { SignInAgain(guid); }); },
      [](bool) {});
}

void TFormMain::SignInAgain(const QUuid &account) {
  TAccountRow *row = AccountsPanel->Find(account);
  if (!row)
    return; // deleted meanwhile
  Show1Click();
  ListViewAccounts->setCurrentItem(row);
  AccountsPanel->Edit(row, true);
}

void TFormMain::SignInRenewed(const TAccountItemData &account, const QString &refreshToken) {
  // The row's record is what a later save of the account dialog writes.
  if (TAccountRow *row = AccountsPanel->Find(account.GUID)) {
    TAccountItemData &record = row->Record();
    if (record.OAuth.RefreshToken == account.OAuth.RefreshToken)
      record.OAuth.RefreshToken = refreshToken;
  }
  TCheckHost::SignInRenewed(account, refreshToken);
}
