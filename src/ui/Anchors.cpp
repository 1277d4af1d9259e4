/*
 * Keeps widgets at design rectangles and re-places them whenever the watched parent is resized,
 * moving or stretching each by the parent's growth over the design size along the edges its anchor
 * flags name. Place and SetDesignRect apply at once. SetDesignSize and Rebase change only the
 * stored design, so widgets keep their geometry until the next resize.
 */
#include "ui/Anchors.h"

#include <QEvent>
#include <QWidget>

TAnchors::TAnchors(QWidget *parent, QSize designSize)
    : QObject(parent), FParent(parent), FDesignSize(designSize) {
  parent->installEventFilter(this);
}

void TAnchors::Place(QWidget *widget, const QRect &rect, int anchors) {
  FEntries.push_back({widget, rect, anchors});
  Apply(FEntries.back(), FParent->size());
}

void TAnchors::SetDesignRect(QWidget *widget, const QRect &rect) {
  for (TEntry &entry : FEntries)
    if (entry.Widget == widget) {
      entry.Rect = rect;
      Apply(entry, FParent->size());
    }
}

void TAnchors::SetDesignSize(QSize designSize) {
  FDesignSize = designSize;
}

void TAnchors::Rebase() {
  FDesignSize = FParent->size();
  for (TEntry &entry : FEntries)
    entry.Rect = entry.Widget->geometry();
}

QRect TAnchors::DesignRect(const QWidget *widget) const {
  for (const TEntry &entry : FEntries)
    if (entry.Widget == widget)
      return entry.Rect;
  return {};
}

bool TAnchors::eventFilter(QObject *watched, QEvent *event) {
  if (watched == FParent && event->type() == QEvent::Resize) {
    for (const TEntry &entry : FEntries)
      Apply(entry, FParent->size());
    if (FAfterResize)
      FAfterResize();
  }
  return false;
}

void TAnchors::Apply(const TEntry &entry, QSize size) const {
  // For a design width of 400 and a parent 500 wide, dx is 100: a rectangle at x 10 with width
  // 100, anchored left and right, becomes 200 wide; anchored right only, it moves to x 110.
  const int dx = size.width() - FDesignSize.width();
  const int dy = size.height() - FDesignSize.height();
  QRect r = entry.Rect;
  if (entry.Anchors & akRight) {
    if (entry.Anchors & akLeft)
      r.setWidth(r.width() + dx);
    else
      r.moveLeft(r.left() + dx);
  }
  if (entry.Anchors & akBottom) {
    if (entry.Anchors & akTop)
      r.setHeight(r.height() + dy);
    else
      r.moveTop(r.top() + dy);
  }
  entry.Widget->setGeometry(r);
}
