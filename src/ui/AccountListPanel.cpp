/*
 * Runs the account list's tool-bar commands on tree rows that own their account records, and keeps
 * FAccounts, a list of pointers into those records in row order, in step with the rows. Changes to
 * the rows end in Rebuild, which refills FAccounts and emits AccountsChanged. Before rows are
 * freed, FAccounts is cleared so it holds no pointers to deleted records. Sealed rows, whose
 * secrets are unread while the keyring is locked, show a waiting note and are left out of
 * Snapshot. Editing a sealed row is refused, as is adding while SecretsWaiting is set, until
 * Unseal reads their secrets.
 */
#include "ui/AccountListPanel.h"

#include "core/Error.h"
#include "ui/ItemCommands.h"
#include "ui/Prompts.h"

#include <QScopeGuard>
#include <QTreeWidget>

// Sets the row's texts but does not Rebuild, so FAccounts lacks the new row until the caller
// rebuilds, as Add does through its guard.
TAccountRow *TAccountListPanel::Load(std::unique_ptr<TAccountItemData> data) {
  auto *row = new TAccountRow(std::move(data));
  row->setIcon(0, RowIcon);
  Update(row, row->Record());
  List()->addTopLevelItem(row);
  return row;
}

TAccountRow *TAccountListPanel::Selected() const {
  const QList<QTreeWidgetItem *> selected = List()->selectedItems();
  // Only the first selected row counts. The cast relies on each top-level row being a TAccountRow.
  return selected.isEmpty() ? nullptr : static_cast<TAccountRow *>(selected.first());
}

// A linear walk over the top-level rows; null when no record has this GUID.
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
  // A row that is not sealed keeps whatever column 2 already held; Unseal clears it for rows it
  // unseals.
  if (data.Sealed)
    row->setText(2, tr("Waiting for the keyring to be unlocked"));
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
  // Copies the values, so a running check sees none of the later edits or deletions of rows.
  for (const TAccountItemData *account : FAccounts)
    if (!account->Sealed)
      accounts.push_back(*account);
  return accounts;
}

std::vector<TSkippedFile> TAccountListPanel::Unseal() {
  std::vector<TSkippedFile> skipped;
  FAccounts.clear(); // it refers to the records
  // Walks backwards so that deleting a failed row does not shift the indexes still to be visited.
  // Inserting at the front keeps skipped in row order: if rows 0 and 2 fail, row 2 goes in first,
  // then row 0 before it, giving [0, 2].
  for (int i = List()->topLevelItemCount() - 1; i >= 0; --i) {
    auto *row = static_cast<TAccountRow *>(List()->topLevelItem(i));
    if (!row->Record().Sealed)
      continue;
    try {
      UnsealAccountItem(row->Record());
      row->setText(2, QString()); // until its first check
    } catch (const TError &e) {
      skipped.insert(skipped.begin(), {row->Record().FileName, e.Message()});
      delete row;
    }
  }
  // Cleared even when rows were dropped: every sealed row is now either unsealed or gone.
  SecretsWaiting = false;
  Rebuild();
  return skipped;
}

void TAccountListPanel::OfferKeyringRetry(const QString &reason) {
  if (Prompts().MessageDlg(reason + QStringLiteral("\n\n") + tr("Ask the keyring again now?"),
                           mtConfirmation, mbYes | mbNo) == mrYes)
    emit KeyringRetryWanted();
}

QWidget *TAccountListPanel::Owner() const {
  return List()->window();
}

void TAccountListPanel::Add() {
  // A new account's secrets are encrypted with the phrase the keyring holds.
  if (SecretsWaiting) {
    OfferKeyringRetry(tr("The keyring is locked: accounts can be added once it is unlocked."));
    return;
  }
  // The guard rebuilds on every way out, also when AddAccountCommand throws; a null result means
  // no account was made.
  const auto rebuild = qScopeGuard([this] { Rebuild(); });
  if (auto account = AddAccountCommand(Owner()))
    Load(std::move(account));
}

void TAccountListPanel::EditSelected() {
  if (TAccountRow *row = Selected())
    Edit(row);
}

void TAccountListPanel::Edit(TAccountRow *row, bool signInAgain) {
  // Its stored secrets are unread: a save would replace them by empty ones.
  if (row->Record().Sealed) {
    OfferKeyringRetry(tr("The keyring is locked: the login name and password of %1 can be read "
                         "and changed once it is unlocked.")
                          .arg(row->Record().ItemName));
    return;
  }
  // Refreshes the row's texts and the account list on every way out, also when the edit raised.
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
  // Files go first while the records still exist; only then are the rows and their records freed.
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
  // Each file is deleted while its row stays; List()->clear() then frees all rows at once.
  for (int i = 0; i < List()->topLevelItemCount(); ++i)
    DeleteAccountItem(static_cast<TAccountRow *>(List()->topLevelItem(i))->Record());
  emit RowsDeleted();
  FAccounts.clear();
  List()->clear();
  Rebuild();
}
