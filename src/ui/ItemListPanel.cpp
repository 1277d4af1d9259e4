/*
 * Builds a panel's tool bar and item list as two separate children of the parent, so the parent's
 * anchors can place each one on its own. The buttons go into a flow layout. Each click is
 * re-emitted as Clicked with the button's position in the given vector, and a row's double click
 * is re-emitted as Activated. Later, Fit gives the bar a width, grows the bar by the rows the wrap
 * needs, and pushes the list's top down by the same amount.
 */
#include "ui/ItemListPanel.h"

#include "ui/DialogFonts.h"
#include "ui/FlowLayout.h"

#include <QHeaderView>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>

TItemListPanel::TItemListPanel(QWidget *parent, const QString &barName,
                               const std::vector<TButton> &buttons, const QString &listName,
                               const QStringList &columns, const std::vector<int> &columnWidths)
    : QObject(parent) {
  FBar = new QWidget(parent);
  FBar->setObjectName(barName);
  UseDesignFont(FBar, false);
  // The captions carry their own blanks at both ends: no further padding, so
  // that the account bar's four captions fit beside the settings group.
  FBar->setStyleSheet(QStringLiteral("QToolButton { padding-left: 0px; padding-right: 0px; }"));
  auto *layout = new TFlowLayout(FBar);
  for (const TButton &entry : buttons) {
    // The spacer is a fixed 8 by 0, so it adds width between two buttons but never height to a
    // row.
    if (entry.GapBefore)
      layout->addItem(new QSpacerItem(8, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto *button = new QToolButton(FBar);
    button->setObjectName(entry.Name);
    UseDesignFont(button, false);
    button->setText(entry.Caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // As wide as the caption needs in the font at hand.
    button->setFixedHeight(30);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(button);
    // The index is read before push_back, so it equals the button's place in FButtons and matches
    // Button(index).
    const int index = static_cast<int>(FButtons.size());
    connect(button, &QToolButton::clicked, this, [this, index] { emit Clicked(index); });
    FButtons.push_back(button);
  }

  FList = new QTreeWidget(parent);
  FList->setObjectName(listName);
  UseDesignFont(FList, false);
  FList->setHeaderLabels(columns);
  FList->setRootIsDecorated(false);
  FList->setItemsExpandable(false);
  FList->setUniformRowHeights(true);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setSortingEnabled(false);
  FList->header()->setSectionsClickable(false);
  FList->header()->setStretchLastSection(true);
  // Widths are set only for the leading columns, and the last column stretches. With {250, 200}
  // and three columns, the third column takes what is left.
  for (size_t i = 0; i < columnWidths.size(); ++i)
    FList->setColumnWidth(static_cast<int>(i), columnWidths[i]);
  // The dialog face colour, and the selection stays visible without focus.
  QPalette palette = FList->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  FList->setPalette(palette);
  connect(FList, &QTreeWidget::itemDoubleClicked, this, &TItemListPanel::Activated);
}

// This must follow the parent's placing each time, because the shift is applied to the list's
// current top. Example: one row is 30 high, and the width gives two rows, so needed is 60 and
// added is 30. The bar becomes 60 high, and the list's top moves down 30 while its bottom stays
// put.
void TItemListPanel::Fit(int barWidth) {
  // Clamped to at least 1, so heightForWidth never receives zero or a negative width.
  barWidth = std::max(barWidth, 1);
  auto *layout = static_cast<TFlowLayout *>(FBar->layout());
  // The rows beyond the first are what the bar grows by.
  const int oneRow = layout->sizeHint().height();
  const int needed = layout->heightForWidth(barWidth);
  const int added = std::max(0, needed - oneRow);
  const QRect bar = FBar->geometry();
  FBar->setGeometry(bar.x(), bar.y(), barWidth, std::max(bar.height(), needed));
  if (added > 0) {
    const QRect list = FList->geometry();
    FList->setGeometry(list.adjusted(0, added, 0, 0));
  }
}

// Counts the rows the flow layout takes at the bar's present width, which is the width the last
// Fit gave it.
int TItemListPanel::BarRows() const {
  return static_cast<TFlowLayout *>(FBar->layout())->Rows(FBar->width());
}
