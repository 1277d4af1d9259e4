#include "ui/TextRoom.h"

#include "ui/DPIFunctions.h"
#include "ui/ScaleFunctions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <algorithm>

namespace {

// A caption as drawn: a mnemonic's mark takes no room.
QString Drawn(QString text) {
  static const QRegularExpression mark(QStringLiteral("&(.)"));
  return text.replace(mark, QStringLiteral("\\1"));
}

} // namespace

int CaptionWidth(QWidget *widget) {
  const QFontMetrics metrics = widget->fontMetrics();
  if (qobject_cast<QCheckBox *>(widget) || qobject_cast<QRadioButton *>(widget))
    return widget->sizeHint().width();
  if (auto *button = qobject_cast<QPushButton *>(widget)) {
    const int margin = widget->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
    return metrics.horizontalAdvance(Drawn(button->text())) + margin;
  }
  if (auto *group = qobject_cast<QGroupBox *>(widget))
    return metrics.horizontalAdvance(group->title()) + metrics.height();
  // A list of our own texts shows its longest one whole.
  if (auto *combo = qobject_cast<QComboBox *>(widget))
    return combo->isEditable() || combo->count() == 0 ? 0 : combo->sizeHint().width();
  if (auto *label = qobject_cast<QLabel *>(widget)) {
    if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
      return 0;
    const QString text = label->buddy() ? Drawn(label->text()) : label->text();
    return metrics.horizontalAdvance(text) + label->width() - label->contentsRect().width();
  }
  return 0;
}

namespace {

bool IsContainer(const QWidget *widget) {
  return qobject_cast<const QGroupBox *>(widget) ||
         widget->metaObject() == &QWidget::staticMetaObject;
}

// Fields that may give up width to a longer caption before them.
bool Narrowable(const QWidget *widget) {
  return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget);
}

bool SameRow(const QRect &a, const QRect &b) {
  return a.top() < b.bottom() && b.top() < a.bottom();
}

QList<QWidget *> Children(QWidget *container) {
  QList<QWidget *> result;
  for (QWidget *child : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow() && !child->isHidden() &&
        !child->objectName().startsWith(QLatin1String("qt_")))
      result << child;
  return result;
}

int Fit(QWidget *container) {
  const QList<QWidget *> children = Children(container);
  for (QWidget *child : children)
    if (IsContainer(child) && !Children(child).isEmpty())
      MakeRoomForTexts(child);

  // What the design left at the right edge, kept as the container grows.
  QHash<QWidget *, QRect> before;
  int designRight = 0;
  for (QWidget *child : children) {
    before.insert(child, child->geometry());
    designRight = std::max(designRight, child->geometry().right() + 1);
  }
  const int margin = std::max(container->width() - designRight, Scaled(4));
  const int gap = Scaled(6);
  const int minimumField = Scaled(80);

  for (QWidget *child : children)
    if (const int needed = CaptionWidth(child); needed > child->width())
      child->resize(needed, child->height());

  // Captions that run under a neighbour move it, and its column, right.
  for (int pass = 0; pass < 4 * children.size(); ++pass) {
    bool moved = false;
    for (QWidget *a : children) {
      for (QWidget *b : children) {
        const QRect ra = a->geometry();
        const QRect rb = b->geometry();
        // In the designed order: a control moved onto another's place still
        // comes before the one that was right of it.
        if (a == b || before.value(a).left() >= before.value(b).left() || !SameRow(ra, rb) ||
            ra.right() < rb.left())
          continue;
        const int shift = ra.right() + 1 + gap - rb.left();
        // The column as designed, so that controls moved into it stay apart.
        const int column = before.value(b).left();
        for (QWidget *c : children) {
          const QRect rc = c->geometry();
          if (std::abs(before.value(c).left() - column) > 1 || rc.left() < rb.left())
            continue;
          if (Narrowable(c) && rc.width() - shift >= std::max(minimumField, CaptionWidth(c)))
            c->setGeometry(rc.adjusted(shift, 0, 0, 0));
          else
            c->move(rc.left() + shift, rc.top());
        }
        moved = true;
      }
    }
    if (!moved)
      break;
  }

  int right = 0;
  for (QWidget *child : children)
    right = std::max(right, child->geometry().right() + 1);
  const int grow = right + margin - container->width();
  if (grow <= 0)
    return 0;
  const bool window = container->isWindow();
  const int oldWidth = container->width();
  for (QWidget *child : children) {
    const QRect design = before.value(child);
    if (design.right() + 1 < designRight - 2)
      continue; // not at the right edge
    if (qobject_cast<QPushButton *>(child)) {
      if (window)
        child->move(child->x() + grow, child->y());
    } else if (child->geometry().right() + 1 < oldWidth + grow - margin) {
      child->resize(oldWidth + grow - margin - child->x(), child->height());
    }
  }
  // The buttons along the bottom of a window keep their row together.
  if (window)
    for (QWidget *child : children)
      if (qobject_cast<QPushButton *>(child) && before.value(child).right() + 1 < designRight - 2 &&
          before.value(child).left() > oldWidth / 2)
        child->move(child->x() + grow, child->y());
  const QSize size(oldWidth + grow, container->height());
  if (container->minimumSize() == container->maximumSize())
    container->setFixedSize(size);
  else
    container->resize(size);
  if (window) // still centred where it was placed
    container->move(container->x() - grow / 2, container->y());
  return grow;
}

} // namespace

int MakeRoomForTexts(QWidget *container) {
  return Fit(container);
}
