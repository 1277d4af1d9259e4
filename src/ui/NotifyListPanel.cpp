/*
 * Shows the notification items of the global scope or of one account as rows in a tree list, and
 * runs the tool bar's add, edit and delete commands on them. Each row owns its record, and Update
 * writes its three columns from that record. FAccount is set only by Show and cleared by Clear,
 * and the commands use it to pick the account's settings files.
 */
#include "ui/NotifyListPanel.h"

#include "storage/Guid.h"
#include "ui/ItemCommands.h"
#include "ui/Prompts.h"

#include <QScopeGuard>
#include <QTreeWidget>

std::vector<TSkippedFile> TNotifyListPanel::Show(const TAccountItemData *account) {
  Clear();
  // Must come after Clear, which resets FAccount; the global list always keeps it null.
  FAccount = Global ? nullptr : account;
  if (!Global && !account)
    return {};
  TNotifyItems items;
  const std::vector<TSkippedFile> skipped =
      LoadNotifyItems(items, Global ? EmptyGUID : account->GUID);
  for (auto &item : items)
    Load(std::move(item));
  return skipped;
}

void TNotifyListPanel::Clear() {
  List()->clear();
  FAccount = nullptr;
}

TNotifyRow *TNotifyListPanel::Load(std::unique_ptr<TNotifyItemData> item) {
  auto *row = new TNotifyRow(std::move(item));
  row->setIcon(0, RowIcon);
  Update(row, row->Record());
  List()->addTopLevelItem(row);
  return row;
}

void TNotifyListPanel::Update(QTreeWidgetItem *row, const TNotifyItemData &item) {
  row->setText(0, item.ItemName);
  // An empty sender or subject is shown as matching any.
  row->setText(1, item.Sender.isEmpty() ? tr("Any sender") : item.Sender);
  row->setText(2, item.Subject.isEmpty() ? tr("Any subject") : item.Subject);
}

QWidget *TNotifyListPanel::Owner() const {
  return List()->window();
}

void TNotifyListPanel::Add() {
  // Without a shown account this only asks for one.
  if (auto item = Global ? AddNotificationCommand(Owner(), EmptyGUID)
                         : AddAccountNotificationCommand(Owner(), FAccount))
    Load(std::move(item));
}

void TNotifyListPanel::EditSelected() {
  const QList<QTreeWidgetItem *> selected = List()->selectedItems();
  if (selected.isEmpty())
    return;
  auto *row = static_cast<TNotifyRow *>(selected.first());
  // The guard rewrites the row's columns when the scope ends, even if the edit command throws.
  const auto refresh = qScopeGuard([row] { Update(row, row->Record()); });
  EditNotificationCommand(Owner(), row->Record());
}

// Files that could not be examined stay where they are; a delete command
// reports no failure.
void TNotifyListPanel::DeleteSelected() {
  const QList<QTreeWidgetItem *> selected = List()->selectedItems();
  if (selected.isEmpty()) {
    Prompts().MessageDlg(tr("Please select a notification first!"), mtInformation, mbCancel);
    return;
  }
  // The records are read before qDeleteAll, because deleting a row frees the record it owns.
  for (QTreeWidgetItem *row : selected)
    DeleteNotificationItem(static_cast<TNotifyRow *>(row)->Record());
  qDeleteAll(selected);
}

void TNotifyListPanel::DeleteAll() {
  if (List()->topLevelItemCount() == 0) {
    Prompts().MessageDlg(EmptyText, mtInformation, mbCancel);
    return;
  }
  if (Prompts().MessageDlg(ConfirmDeleteAllText, mtConfirmation, mbYes | mbCancel) != mrYes)
    return;
  // An account list with no shown account deletes no files but is still cleared.
  if (Global)
    DeleteAllNotificationSettingsFiles(EmptyGUID);
  else if (FAccount)
    DeleteAllNotificationSettingsFiles(FAccount->GUID);
  List()->clear();
}
