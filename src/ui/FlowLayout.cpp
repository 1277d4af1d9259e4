/*
 * Lays out items in rows, as text flows. One routine, Arrange, serves heightForWidth, Rows and
 * setGeometry, and only setGeometry lets it move the items, so a measured height always matches
 * the placement. The size hint is a single row of every item, while the minimum size is only the
 * largest single item. The layout owns its items and deletes them when it is destroyed.
 */
#include "ui/FlowLayout.h"

#include <QWidget>
#include <algorithm>

TFlowLayout::TFlowLayout(QWidget *parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

TFlowLayout::~TFlowLayout() {
  // takeAt removes each item from the list before it is deleted, so the loop ends on the empty
  // list, when takeAt returns nullptr.
  while (QLayoutItem *item = takeAt(0))
    delete item;
}

void TFlowLayout::addItem(QLayoutItem *item) {
  FItems.append(item);
}

QLayoutItem *TFlowLayout::takeAt(int index) {
  return index >= 0 && index < FItems.size() ? FItems.takeAt(index) : nullptr;
}

QSize TFlowLayout::sizeHint() const {
  QSize size(0, 0);
  for (const QLayoutItem *item : FItems) {
    const QSize hint = item->sizeHint();
    size.rwidth() += hint.width();
    size.setHeight(std::max(size.height(), hint.height()));
  }
  return size;
}

QSize TFlowLayout::minimumSize() const {
  QSize size(0, 0);
  for (const QLayoutItem *item : FItems)
    size = size.expandedTo(item->minimumSize());
  return size;
}

int TFlowLayout::heightForWidth(int width) const {
  return Arrange(QRect(0, 0, width, 0), false);
}

int TFlowLayout::Rows(int width) const {
  int rows = 0;
  Arrange(QRect(0, 0, width, 0), false, &rows);
  return rows;
}

void TFlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
}

int TFlowLayout::Arrange(const QRect &rect, bool apply, int *rows) const {
  int x = rect.x(), y = rect.y(), rowHeight = 0, rowCount = 0;
  bool rowEmpty = true;
  for (QLayoutItem *item : FItems) {
    const QSize hint = item->sizeHint();
    // A spacer (the gap before a group of buttons) never starts a row.
    const bool spacer = item->spacerItem() != nullptr;
    // For example, in a rect 100 wide with items 60 and 50 wide, the second item gives 60 + 50 =
    // 110 > 100 and starts a new row at y = 60's row height. An item wider than the rect on an
    // empty row stays there and passes the right edge.
    if (!rowEmpty && x + hint.width() > rect.x() + rect.width() && !spacer) {
      x = rect.x();
      y += rowHeight;
      rowHeight = 0;
      rowEmpty = true;
    }
    // A spacer that would open a row is skipped entirely: it is neither counted, placed nor given
    // a geometry.
    if (spacer && rowEmpty)
      continue;
    if (rowEmpty)
      ++rowCount;
    if (apply)
      item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width();
    rowHeight = std::max(rowHeight, hint.height());
    rowEmpty = false;
  }
  if (rows)
    *rows = rowCount;
  // The height is measured from rect's top, so no items gives 0.
  return y + rowHeight - rect.y();
}
