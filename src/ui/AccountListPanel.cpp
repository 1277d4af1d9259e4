#include "ui/AccountListPanel.h"

#include "ui/ItemCommands.h"
#include "ui/Prompts.h"

#include <QScopeGuard>
#include <QTreeWidget>

TAccountRow *TAccountListPanel::Load(std::unique_ptr<TAccountItemData> data) {
  auto *row = new TAccountRow(std::move(data));
  row->setIcon(0, RowIcon);
  Update(row, row->Record());
  List()->addTopLevelItem(row);
  return row;
}

TAccountRow *TAccountListPanel::Selected() const {
  const QList<QTreeWidgetItem *> selected = List()->selectedItems();
  return selected.isEmpty() ? nullptr : static_cast<TAccountRow *>(selected.first());
}

TAccountRow *TAccountListPanel::Find(const QUuid &guid) const {
  for (int i = 0; i < List()->topLevelItemCount(); ++i) {
    auto *row = static_cast<TAccountRow *>(List()->topLevelItem(i));
    if (row->Record().GUID == guid)
      return row;
  }
  return nullptr;
}

void TAccountListPanel::Update(QTreeWidgetItem *row, const TAccountItemData &data) {
  row->setText(0, data.ItemName);
  row->setText(1, data.HostName);
}

void TAccountListPanel::Rebuild() {
  TAccountList rows;
  for (int i = 0; i < List()->topLevelItemCount(); ++i)
    rows.push_back(&static_cast<TAccountRow *>(List()->topLevelItem(i))->Record());
  FAccounts = rows;
  emit AccountsChanged();
}

TAccountSnapshot TAccountListPanel::Snapshot() const {
  TAccountSnapshot accounts;
  for (const TAccountItemData *account : FAccounts)
    accounts.push_back(*account);
  return accounts;
}

QWidget *TAccountListPanel::Owner() const {
  return List()->window();
}

void TAccountListPanel::Add() {
  const auto rebuild = qScopeGuard([this] { Rebuild(); });
  if (auto account = AddAccountCommand(Owner()))
    Load(std::move(account));
}

void TAccountListPanel::EditSelected() {
  if (TAccountRow *row = Selected())
    Edit(row);
}

void TAccountListPanel::Edit(TAccountRow *row, bool signInAgain) {
  const auto refresh = qScopeGuard([this, row] {
    Update(row, row->Record());
    Rebuild();
  });
  EditAccountCommand(Owner(), row->Record(), signInAgain);
}

// Files of notification items that could not be examined stay where they
// are; a delete command reports no failure.
void TAccountListPanel::DeleteSelected() {
  const QList<QTreeWidgetItem *> selected = List()->selectedItems();
  if (selected.isEmpty()) {
    Prompts().MessageDlg(tr("Please select an account first!"), mtInformation, mbCancel);
    return;
  }
  for (QTreeWidgetItem *row : selected)
    DeleteAccountItem(static_cast<TAccountRow *>(row)->Record());
  emit RowsDeleted();
  // The account list refers to the records: rebuild it before they go.
  FAccounts.clear();
  qDeleteAll(selected);
  Rebuild();
}

void TAccountListPanel::DeleteAll() {
  if (List()->topLevelItemCount() == 0) {
    Prompts().MessageDlg(tr("E-mail account list is empty!"), mtInformation, mbCancel);
    return;
  }
  if (Prompts().MessageDlg(tr("Are you sure you wish to delete all e-mail accounts?"),
                           mtConfirmation, mbYes | mbCancel) != mrYes)
    return;
  for (int i = 0; i < List()->topLevelItemCount(); ++i)
    DeleteAccountItem(static_cast<TAccountRow *>(List()->topLevelItem(i))->Record());
  emit RowsDeleted();
  FAccounts.clear();
  List()->clear();
  Rebuild();
}
