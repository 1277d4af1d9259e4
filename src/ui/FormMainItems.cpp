// The add and edit commands of the three tool bars and the double clicks on
// rows: the dialogs edit, the item commands store, the window shows the rows.

#include "ui/FormMain.h"
#include "ui/ItemCommands.h"

#include "alerts/DesktopNotifier.h"

#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>

namespace {

TNotifyRow *SelectedNotifyRow(const QTreeWidget *list) {
  const QList<QTreeWidgetItem *> selected = list->selectedItems();
  return selected.isEmpty() ? nullptr : static_cast<TNotifyRow *>(selected.first());
}

} // namespace

// Account and notification dialogs. The account list the check cycle reads is
// rebuilt after every account dialog, also when a save raised.
void TFormMain::ToolButtonAddNewSearchItemClick() {
  const auto rebuild = qScopeGuard([this] { RebuildAccountList(); });
  if (auto account = AddAccountCommand(this))
    LoadAccountItem(std::move(account));
}

void TFormMain::ToolButtonEditAccountItemClick() {
  TAccountRow *row = SelectedAccountRow();
  if (!row)
    return;
  const auto refresh = qScopeGuard([this, row] {
    UpdateAccountItem(row, row->Record());
    RebuildAccountList();
  });
  EditAccountCommand(this, row->Record());
}

void TFormMain::ToolButton2Click() {
  if (auto item = AddNotificationCommand(this, EmptyGUID))
    LoadNotificationItem(ListViewNotificationsGlobal, std::move(item));
}

void TFormMain::EditSelectedNotification(QTreeWidget *list) {
  TNotifyRow *row = SelectedNotifyRow(list);
  if (!row)
    return;
  const auto refresh = qScopeGuard([row] { UpdateNotificationItem(row, row->Record()); });
  EditNotificationCommand(this, row->Record());
}

void TFormMain::ToolButton6Click() {
  EditSelectedNotification(ListViewNotificationsGlobal);
}
void TFormMain::ToolButton11Click() {
  EditSelectedNotification(ListViewNotificationsAccount);
}

// --- sign-in


// Once per expiry: every check until the user signs in fails the same way.
void TFormMain::NoticeSignInExpired(const TAccountItemData &account,
                                    const TAccountStatus &status) {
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
      tr("%1: sign in again so that the account is checked.").arg(account.ItemName),
      tr("Sign in"),
      // Not from inside the notification service's signal: the dialog is modal.
      [this, guid] { QTimer::singleShot(0, this, [this, guid] { SignInAgain(guid); }); },
      [](bool) {});
}

void TFormMain::SignInAgain(const QUuid &account) {
  for (int i = 0; i < ListViewAccounts->topLevelItemCount(); ++i) {
    auto *row = static_cast<TAccountRow *>(ListViewAccounts->topLevelItem(i));
    if (row->Record().GUID != account)
      continue;
    Show1Click();
    ListViewAccounts->setCurrentItem(row);
    const auto refresh = qScopeGuard([this, row] {
      UpdateAccountItem(row, row->Record());
      RebuildAccountList();
    });
    EditAccountCommand(this, row->Record(), true);
    return;
  }
}

void TFormMain::SignInRenewed(const TAccountItemData &account, const QString &refreshToken) {
  // The row's record is what a later save of the account dialog writes.
  for (int i = 0; i < ListViewAccounts->topLevelItemCount(); ++i) {
    auto *row = static_cast<TAccountRow *>(ListViewAccounts->topLevelItem(i));
    TAccountItemData &record = row->Record();
    if (record.GUID == account.GUID && record.OAuth.RefreshToken == account.OAuth.RefreshToken)
      record.OAuth.RefreshToken = refreshToken;
  }
  TCheckHost::SignInRenewed(account, refreshToken);
}
