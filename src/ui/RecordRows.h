#pragma once

#include "storage/AccountItems.h"
#include "storage/NotifyItems.h"

#include <QTreeWidgetItem>
#include <memory>

// A list row that owns the record it shows: deleting the row frees it.
template <class TRecord> class TRecordRow : public QTreeWidgetItem {
public:
  explicit TRecordRow(std::unique_ptr<TRecord> record) : FRecord(std::move(record)) {}
  TRecord &Record() const { return *FRecord; }

private:
  std::unique_ptr<TRecord> FRecord;
};

using TAccountRow = TRecordRow<TAccountItemData>;
using TNotifyRow = TRecordRow<TNotifyItemData>;
