// The add and edit commands of the three tool bars and the double clicks on
// rows: the dialogs edit, the item commands store, the window shows the rows.

#include "ui/FormMain.h"
#include "ui/ItemCommands.h"

#include <QScopeGuard>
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
  // A new account's secrets are encrypted with the phrase the keyring holds.
  if (SecretsWaiting()) {
    OfferKeyringRetry(tr("The keyring is locked: accounts can be added once it is unlocked."));
    return;
  }
  const auto rebuild = qScopeGuard([this] { RebuildAccountList(); });
  if (auto account = AddAccountCommand(this))
    LoadAccountItem(std::move(account));
}

void TFormMain::ToolButtonEditAccountItemClick() {
  TAccountRow *row = SelectedAccountRow();
  if (!row || RefuseWhileSealed(row->Record()))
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
