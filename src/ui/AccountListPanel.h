#pragma once

#include "mail/monitor/CheckCycle.h"
#include "ui/ItemListPanel.h"
#include "ui/RecordRows.h"

#include <QIcon>
#include <memory>

// The account list and its tool bar. Its rows own the account records; the
// panel runs the bar's commands on them (the dialogs edit, the item
// commands store) and keeps the list of accounts the checks read, in row
// order. Dialogs and boxes belong to the panel's window.
class TAccountListPanel : public TItemListPanel {
  Q_OBJECT
public:
  using TItemListPanel::TItemListPanel;

  QIcon RowIcon; // every row's picture
  // Set while the rows are sealed (the keyring has not given the pass phrase
  // yet): no account is added or edited meanwhile.
  bool SecretsWaiting = false;

  // The list takes the record.
  TAccountRow *Load(std::unique_ptr<TAccountItemData> data);
  TAccountRow *Selected() const;
  TAccountRow *Find(const QUuid &guid) const;
  static void Update(QTreeWidgetItem *row, const TAccountItemData &data);
  // Makes the accounts list anew from the rows and says so.
  void Rebuild();
  // The incoming accounts in list order; they refer to the rows' records.
  const TAccountList &Accounts() const { return FAccounts; }
  // Copies of them, for a check that runs while the rows may change; a
  // sealed account has no login yet and is left out.
  TAccountSnapshot Snapshot() const;
  // Reads the sealed rows' secrets (the pass phrase is at hand now); a row
  // whose secrets cannot be read goes, as when loading, and its file is
  // returned with the reason. Rebuilds the list.
  std::vector<TSkippedFile> Unseal();

  // The commands. After each account dialog the list is rebuilt, also when
  // a save raised.
  void Add();
  void EditSelected();
  // signInAgain starts the account's sign-in as its dialog opens.
  void Edit(TAccountRow *row, bool signInAgain = false);
  void DeleteSelected();
  void DeleteAll();

signals:
  // The accounts the checks read changed.
  void AccountsChanged();
  // Rows went: the selected account's notifications are no longer shown.
  void RowsDeleted();
  // The user asked to try the keyring again.
  void KeyringRetryWanted();

private:
  QWidget *Owner() const;
  // A box with the reason, offering to ask the keyring again.
  void OfferKeyringRetry(const QString &reason);
  TAccountList FAccounts;
};
