// The list commands of the three tool bars and the rows they work on.

#include "ui/FormMain.h"
#include "ui/ItemCommands.h"
#include "ui/Prompts.h"

#include <QTreeWidget>

namespace {

void InformCancel(const QString &text) {
  Prompts().MessageDlg(text, mtInformation, mbCancel);
}

bool Confirm(const QString &text) {
  return Prompts().MessageDlg(text, mtConfirmation, mbYes | mbCancel) == mrYes;
}

} // namespace

TAccountRow *TFormMain::LoadAccountItem(std::unique_ptr<TAccountItemData> data) {
  auto *row = new TAccountRow(std::move(data));
  row->setIcon(0, ImageListItems.Icon(0));
  UpdateAccountItem(row, row->Record());
  ListViewAccounts->addTopLevelItem(row);
  return row;
}

TNotifyRow *TFormMain::LoadNotificationItem(QTreeWidget *list,
                                            std::unique_ptr<TNotifyItemData> item) {
  auto *row = new TNotifyRow(std::move(item));
  row->setIcon(0, ImageListItems.Icon(0));
  UpdateNotificationItem(row, row->Record());
  list->addTopLevelItem(row);
  return row;
}

void TFormMain::LoadNotificationItems(QTreeWidget *list, const QUuid &guid) {
  TNotifyItems items;
  const std::vector<TSkippedFile> skipped = LoadNotifyItems(items, guid);
  for (auto &item : items)
    LoadNotificationItem(list, std::move(item));
  ReportSkippedFiles(skipped);
}

void TFormMain::UpdateAccountItem(QTreeWidgetItem *row, const TAccountItemData &data) {
  row->setText(0, data.ItemName);
  row->setText(1, data.HostName);
  if (data.Sealed)
    row->setText(2, tr("Waiting for the keyring to be unlocked"));
}

void TFormMain::UpdateNotificationItem(QTreeWidgetItem *row, const TNotifyItemData &item) {
  row->setText(0, item.ItemName);
  row->setText(1, item.Sender.isEmpty() ? tr("Any sender") : item.Sender);
  row->setText(2, item.Subject.isEmpty() ? tr("Any subject") : item.Subject);
}

void TFormMain::RebuildAccountList() {
  TAccountList rows;
  for (int i = 0; i < ListViewAccounts->topLevelItemCount(); ++i)
    rows.push_back(&static_cast<TAccountRow *>(ListViewAccounts->topLevelItem(i))->Record());
  FAccountList = rows;
  emit AccountsChanged();
}

TAccountSnapshot TFormMain::AccountSnapshot() const {
  TAccountSnapshot accounts;
  // A sealed account has no login yet: it is not checked or watched.
  for (const TAccountItemData *account : FAccountList)
    if (!account->Sealed)
      accounts.push_back(*account);
  return accounts;
}

TAccountRow *TFormMain::SelectedAccountRow() const {
  const QList<QTreeWidgetItem *> selected = ListViewAccounts->selectedItems();
  return selected.isEmpty() ? nullptr : static_cast<TAccountRow *>(selected.first());
}

void TFormMain::ListViewAccountsSelectItem() {
  ListViewNotificationsAccount->clear();
  if (const TAccountRow *row = SelectedAccountRow())
    LoadNotificationItems(ListViewNotificationsAccount, row->Record().GUID);
}

// Files of notification items that could not be examined stay where they are;
// a delete command reports no failure.

void TFormMain::ToolButtonDeleteSearchItemsClick() {
  const QList<QTreeWidgetItem *> selected = ListViewAccounts->selectedItems();
  if (selected.isEmpty()) {
    InformCancel(tr("Please select an account first!"));
    return;
  }
  for (QTreeWidgetItem *row : selected)
    DeleteAccountItem(static_cast<TAccountRow *>(row)->Record());
  // The account list refers to the records: rebuild it before they go.
  FAccountList.clear();
  qDeleteAll(selected);
  ListViewNotificationsAccount->clear();
  RebuildAccountList();
}

void TFormMain::ToolButtonClearListClick() {
  if (ListViewAccounts->topLevelItemCount() == 0) {
    InformCancel(tr("E-mail account list is empty!"));
    return;
  }
  if (!Confirm(tr("Are you sure you wish to delete all e-mail accounts?")))
    return;
  for (int i = 0; i < ListViewAccounts->topLevelItemCount(); ++i)
    DeleteAccountItem(static_cast<TAccountRow *>(ListViewAccounts->topLevelItem(i))->Record());
  FAccountList.clear();
  ListViewAccounts->clear();
  ListViewNotificationsAccount->clear();
  RebuildAccountList();
}

void TFormMain::DeleteSelectedNotifications(QTreeWidget *list) {
  const QList<QTreeWidgetItem *> selected = list->selectedItems();
  if (selected.isEmpty()) {
    InformCancel(tr("Please select a notification first!"));
    return;
  }
  for (QTreeWidgetItem *row : selected)
    DeleteNotificationItem(static_cast<TNotifyRow *>(row)->Record());
  qDeleteAll(selected);
}

void TFormMain::ToolButton3Click() {
  DeleteSelectedNotifications(ListViewNotificationsGlobal);
}

void TFormMain::ToolButton4Click() {
  if (ListViewNotificationsGlobal->topLevelItemCount() == 0) {
    InformCancel(tr("Global e-mail notification list is empty!"));
    return;
  }
  if (!Confirm(tr("Are you sure you wish to delete all global e-mail notification?")))
    return;
  DeleteAllNotificationSettingsFiles(EmptyGUID);
  ListViewNotificationsGlobal->clear();
}

void TFormMain::ToolButton8Click() {
  DeleteSelectedNotifications(ListViewNotificationsAccount);
}

void TFormMain::ToolButton9Click() {
  if (ListViewNotificationsAccount->topLevelItemCount() == 0) {
    InformCancel(tr("E-mail notification list is empty!"));
    return;
  }
  if (!Confirm(tr("Are you sure you wish to delete all e-mail notification for this account?")))
    return;
  if (const TAccountRow *row = SelectedAccountRow())
    DeleteAllNotificationSettingsFiles(row->Record().GUID);
  ListViewNotificationsAccount->clear();
}

void TFormMain::ToolButton7Click() {
  const TAccountRow *account = SelectedAccountRow();
  // Without a selected account this only asks for one.
  if (auto item = AddAccountNotificationCommand(this, account ? &account->Record() : nullptr))
    LoadNotificationItem(ListViewNotificationsAccount, std::move(item));
}
