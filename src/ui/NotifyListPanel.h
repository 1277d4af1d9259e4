#pragma once

#include "storage/AccountItems.h"
#include "ui/ItemListPanel.h"
#include "ui/RecordRows.h"

#include <QIcon>
#include <memory>
#include <vector>

// A list of notification items with its tool bar: the global items, or
// those of the account selected in the account list. Its rows own the
// records; the panel runs the bar's commands on them.
class TNotifyListPanel : public TItemListPanel {
  Q_OBJECT
public:
  using TItemListPanel::TItemListPanel;

  QIcon RowIcon; // every row's picture
  // Whose items the list holds: the global ones, or the shown account's.
  bool Global = true;
  // What the commands say of an empty list and before deleting them all.
  QString EmptyText;
  QString ConfirmDeleteAllText;

  // Shows the items of account (null: none, for the account list with no
  // selection; ignored for the global list). Returns the files that could
  // not be loaded.
  std::vector<TSkippedFile> Show(const TAccountItemData *account);
  void Clear();
  // The list takes the record.
  TNotifyRow *Load(std::unique_ptr<TNotifyItemData> item);
  static void Update(QTreeWidgetItem *row, const TNotifyItemData &item);

  // The commands. Adding to an account's list without a shown account asks
  // for one first.
  void Add();
  void EditSelected();
  void DeleteSelected();
  void DeleteAll();

private:
  QWidget *Owner() const;
  // The shown account of the account list; its row outlives the showing
  // (a deleted account's list is cleared first).
  const TAccountItemData *FAccount = nullptr;
};
