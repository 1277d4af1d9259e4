#include "ui/ScaleFunctions.h"

#include "alerts/ImageList.h"
#include "core/Error.h"
#include "ui/DPIFunctions.h"
#include "ui/ToolBarImages.h"
#include "ui/WindowSystem.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <cmath>
#include <limits>

namespace {

// Set on a tool bar whose font the tool bar pass has scaled already, so that
// the uniform scaling does not scale it a second time.
const char *const PFontScaled = "VandrelFontScaled";

QList<QWidget *> ChildWidgets(const QWidget *parent) {
  QList<QWidget *> result;
  for (QObject *child : parent->children())
    if (auto *widget = qobject_cast<QWidget *>(child); widget && !widget->isWindow())
      result.append(widget);
  return result;
}

// Qt names the parts of its compound controls "qt_...".
bool IsInternal(const QWidget *widget) {
  return widget->objectName().startsWith(QLatin1String("qt_"));
}

// Controls that are not containers: their inner widgets are theirs.
bool IsControl(const QWidget *w) {
  return qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
         qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QToolBar *>(w) ||
         qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractButton *>(w) ||
         qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
         qobject_cast<const QMenuBar *>(w) || qobject_cast<const QTabBar *>(w) ||
         qobject_cast<const QProgressBar *>(w);
}

// Whether the program placed this widget itself (no layout or control does).
bool PlacedByDesign(const QWidget *widget) {
  const QWidget *parent = widget->parentWidget();
  return parent && !parent->layout() && !IsInternal(widget) && !IsControl(parent) &&
         !qobject_cast<const QTabWidget *>(parent);
}

int FontPixels(const QFont &font) {
  if (font.pixelSize() > 0)
    return font.pixelSize();
  // Points at the 96 DPI of the design.
  return MulDiv(static_cast<int>(std::lround(font.pointSizeF() * 100)), 96, 7200);
}

int ScaleSize(int value, int numerator, int denominator) {
  return value >= QWIDGETSIZE_MAX ? value : MulDiv(value, numerator, denominator);
}

QSize ScaleSize(QSize size, int numerator, int denominator) {
  return {ScaleSize(size.width(), numerator, denominator),
          ScaleSize(size.height(), numerator, denominator)};
}

struct TSaved {
  QWidget *Widget;
  QRect Geometry;
  QSize Minimum;
  QSize Maximum;
  bool OwnFont;
  QFont Font;
  QList<int> Columns;
};

void Collect(QWidget *widget, QList<TSaved> &saved) {
  TSaved entry{widget,
               widget->geometry(),
               widget->minimumSize(),
               widget->maximumSize(),
               widget->testAttribute(Qt::WA_SetFont) && !widget->property(PFontScaled).toBool(),
               widget->font(),
               {}};
  if (auto *tree = qobject_cast<QTreeView *>(widget)) {
    const QHeaderView *header = tree->header();
    for (int i = 0; i < header->count(); ++i)
      entry.Columns.append(header->sectionSize(i));
  }
  widget->setProperty(PFontScaled, QVariant());
  saved.append(entry);
  for (QWidget *child : ChildWidgets(widget))
    Collect(child, saved);
}

// Containers are entered; the edit and combo boxes inside them are visited.
template <typename F> void ForEachEditBox(QWidget *container, F action) {
  for (QWidget *child : ChildWidgets(container)) {
    try {
      if (qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child))
        action(child);
      else if (!IsControl(child))
        ForEachEditBox(child, action);
    } catch (...) {
      // One control that cannot take its font must not stop the others.
    }
  }
}

void HoldToolBar(QToolBar *bar, int dpi) {
  for (TImageList *list : {ToolBarImages(bar), ToolBarHotImages(bar)})
    if (list && list->Tag == 0) {
      list->Tag = 1;
      list->SetSize(Scaled(list->Width(), dpi), Scaled(list->Height(), dpi));
    }
  QWidget *parent = bar->parentWidget();
  const bool shown = !bar->isHidden();
  auto *panel = new QFrame(parent);
  panel->setFrameShape(QFrame::NoFrame);
  panel->setObjectName(QStringLiteral("PanelFor") + bar->objectName());
  panel->setGeometry(bar->geometry());
  panel->setSizePolicy(bar->sizePolicy());
  panel->setVisible(shown);
  bar->setParent(panel);
  bar->move(0, 0);
  bar->setVisible(shown);
  QFont font = bar->font();
  font.setPixelSize(Scaled(FontPixels(font), dpi));
  bar->setFont(font);
  bar->setProperty(PFontScaled, true);
  SetToolBarTag(bar, 1);
  AutoSizeToolBar(bar);
}

void ToolBarsFirstPass(QWidget *container, int dpi) {
  for (int i = static_cast<int>(ChildWidgets(container).size()) - 1; i >= 0; --i) {
    const QList<QWidget *> children = ChildWidgets(container);
    if (i >= children.size())
      continue;
    QWidget *child = children.at(i);
    try {
      if (auto *bar = qobject_cast<QToolBar *>(child)) {
        if (ToolBarTag(bar) == 0)
          HoldToolBar(bar, dpi);
      } else if (!IsControl(child) && !ChildWidgets(child).isEmpty()) {
        ToolBarsFirstPass(child, dpi);
      }
    } catch (...) {
      // A control that cannot be prepared keeps its design; the others go on.
    }
  }
}

void ToolBarsSecondPass(QWidget *container) {
  for (QWidget *child : ChildWidgets(container)) {
    auto *bar = qobject_cast<QToolBar *>(child);
    if (!bar) {
      if (!IsControl(child))
        ToolBarsSecondPass(child);
      continue;
    }
    QWidget *panel = bar->parentWidget();
    if (!qobject_cast<QFrame *>(panel) ||
        !panel->objectName().startsWith(QLatin1String("PanelFor")))
      continue;
    try {
      AutoSizeToolBar(bar);
      panel->resize(bar->width() + 2, bar->height() + 2);
    } catch (...) {
      throw TError(QCoreApplication::translate("TScaleFunctions", "Error: %1 -> %2")
                       .arg(bar->objectName(), panel->objectName()));
    }
  }
}

// A hidden page control does not lay out its pages until it is shown, but
// the lists below the tool bars need the pages' size now: place the pages
// where the style will put them.
struct TTabWidgetAccess : QTabWidget {
  using QTabWidget::initStyleOption;
};

void LayOutPages(QWidget *pageControl) {
  auto *tabs = qobject_cast<QTabWidget *>(pageControl);
  if (!tabs)
    return;
  QStyleOptionTabWidgetFrame option;
  const auto initStyleOption = &TTabWidgetAccess::initStyleOption;
  (tabs->*initStyleOption)(&option);
  const QRect contents =
      tabs->style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, tabs);
  for (QStackedWidget *stack : tabs->findChildren<QStackedWidget *>(Qt::FindDirectChildrenOnly)) {
    stack->setGeometry(contents);
    // Every page, not only the one shown: a hidden page keeps its old size
    // until shown, and what is anchored in it would take that as its base.
    for (int i = 0; i < stack->count(); ++i)
      stack->widget(i)->setGeometry(stack->rect());
  }
}

// A tool bar, or a row of tool buttons in a layout, takes the height its
// buttons need.
void AutoSizeBar(QWidget *bar) {
  if (auto *toolBar = qobject_cast<QToolBar *>(bar)) {
    AutoSizeToolBar(toolBar);
  } else if (bar && bar->layout()) {
    bar->layout()->activate();
    bar->resize(bar->width(), bar->sizeHint().height());
  }
}

void SetTop(QWidget *widget, int top) {
  widget->move(widget->x(), top);
}

} // namespace

void ScaleWidgetTree(QWidget *form, int numerator, int denominator) {
  if (!form || numerator == denominator || denominator == 0)
    return;
  auto scaled = [&](int v) { return MulDiv(v, numerator, denominator); };
  // A main window's client area is its central widget; the menu bar above it
  // takes the height its scaled font needs.
  auto *mainWindow = qobject_cast<QMainWindow *>(form);
  QWidget *client = mainWindow ? mainWindow->centralWidget() : nullptr;
  const QSize clientSize = client ? client->size() : form->size();
  const int menuHeight =
      mainWindow && mainWindow->menuWidget() ? form->height() - clientSize.height() : 0;

  QList<TSaved> saved;
  Collect(form, saved);
  for (const TSaved &entry : saved) {
    QWidget *widget = entry.Widget;
    if (entry.OwnFont) {
      QFont font = entry.Font;
      font.setPixelSize(std::max(1, scaled(FontPixels(entry.Font))));
      widget->setFont(font);
    }
    if (!IsInternal(widget) && widget != form) {
      widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      if (entry.Minimum != QSize(0, 0))
        widget->setMinimumSize(ScaleSize(entry.Minimum, numerator, denominator));
      widget->setMaximumSize(ScaleSize(entry.Maximum, numerator, denominator));
    }
    if (widget != form && PlacedByDesign(widget))
      widget->setGeometry(scaled(entry.Geometry.x()), scaled(entry.Geometry.y()),
                          scaled(entry.Geometry.width()), scaled(entry.Geometry.height()));
    if (auto *tree = qobject_cast<QTreeView *>(widget)) {
      QHeaderView *header = tree->header();
      for (int i = 0; i < entry.Columns.size() && i < header->count(); ++i)
        if (!(header->stretchLastSection() && i == header->count() - 1))
          header->resizeSection(i, scaled(entry.Columns.at(i)));
    }
    // Text widths do not scale in proportion (hinting rounds each glyph), so
    // a one-line label scaled to its design width can lose its last letters:
    // it grows to its text instead.
    auto *label = qobject_cast<QLabel *>(widget);
    if (label && !label->wordWrap() && !label->text().isEmpty() && PlacedByDesign(label) &&
        label->sizeHint().width() > label->width())
      label->resize(label->sizeHint().width(), label->height());
  }

  const TSaved &top = saved.first();
  const int newMenuHeight =
      mainWindow && mainWindow->menuWidget() ? mainWindow->menuWidget()->sizeHint().height() : 0;
  auto outer = [&](QSize inner) {
    return QSize(ScaleSize(inner.width(), numerator, denominator),
                 inner.height() >= QWIDGETSIZE_MAX
                     ? inner.height()
                     : scaled(inner.height() - menuHeight) + newMenuHeight);
  };
  form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (top.Minimum != QSize(0, 0))
    form->setMinimumSize(outer(top.Minimum));
  form->setMaximumSize(outer(top.Maximum));
  const QSize newClient(scaled(clientSize.width()), scaled(clientSize.height()));
  if (client)
    client->resize(newClient); // as the main window's layout will place it
  form->resize(newClient.width(), newClient.height() + newMenuHeight);
}

QScreen *MonitorUnderPointer() {
  // Wayland tells no pointer position outside the program's own windows.
  if (!CanPlaceWindows())
    return QGuiApplication::primaryScreen();
  const QPoint pointer = QCursor::pos();
  if (QScreen *screen = QGuiApplication::screenAt(pointer))
    return screen;
  QScreen *nearest = QGuiApplication::primaryScreen();
  qint64 best = std::numeric_limits<qint64>::max();
  for (QScreen *screen : QGuiApplication::screens()) {
    const QRect area = screen->geometry();
    const qint64 dx = std::max({area.left() - pointer.x(), 0, pointer.x() - area.right()});
    const qint64 dy = std::max({area.top() - pointer.y(), 0, pointer.y() - area.bottom()});
    if (dx * dx + dy * dy < best) {
      best = dx * dx + dy * dy;
      nearest = screen;
    }
  }
  return nearest;
}

int FitScaleToMonitor(QWidget *form, int dpi) {
  const QScreen *monitor = MonitorUnderPointer();
  const QSize outer = form->frameGeometry().size();
  if (!monitor || outer.width() < 1 || outer.height() < 1)
    return dpi;
  const int w = monitor->geometry().width();
  const int h = monitor->geometry().height();
  if (w >= Scaled(outer.width(), dpi) && h - 48 >= Scaled(outer.height(), dpi))
    return dpi;
  const double across = static_cast<double>(w) / outer.width() * 96.0;
  const double down = static_cast<double>(h - 48) / outer.height() * 96.0;
  return static_cast<int>(std::min(std::trunc(across), std::trunc(down)));
}

int ScaleForm(QWidget *form, int dpi) {
  // At the design scale too: a small screen (a laptop at 150 % shows
  // 853 x 533 logical pixels) gets the dialog a little smaller, not cut.
  const int applied = FitScaleToMonitor(form, dpi);
  if (applied == 96 && dpi == 96)
    return 96;
  ToolBarsFirstPass(form, applied);
  ForEachEditBox(form, [](QWidget *box) { box->setFont(QFont()); });
  ScaleWidgetTree(form, applied, 96);
  ForEachEditBox(form, [](QWidget *box) {
    // The container's font, read from the container: a box with a style
    // sheet of its own does not inherit fonts.
    const QFont inherited = box->parentWidget()->font();
    QFont own = inherited;
    own.setFamily(inherited.family());
    // With its fallbacks: the first family alone may be missing here, and
    // the field would then be drawn in another font than its label.
    own.setFamilies(inherited.families());
    own.setPixelSize(FontPixels(inherited));
    own.setBold(false);
    own.setItalic(inherited.italic());
    box->setFont(own);
  });
  ToolBarsSecondPass(form);
  if (const QScreen *monitor = MonitorUnderPointer()) {
    const QRect area = monitor->geometry();
    const QSize outer = form->frameGeometry().size();
    PlaceTopLevel(form, QPoint(area.x() + (area.width() - outer.width()) / 2,
                               area.y() + (area.height() - outer.height()) / 2));
  }
  return applied;
}

void ScaleMainWindow(const TMainWindowParts &parts, int dpi) {
  if (dpi != 96) {
    ScaleWidgetTree(parts.Window, dpi, 96);
    if (parts.ImageListButtons)
      parts.ImageListButtons->SetSize(Scaled(24, dpi), Scaled(24, dpi));
    for (QWidget *bar : {parts.ToolBar1, parts.ToolBar2})
      AutoSizeBar(bar);
    LayOutPages(parts.PageControlNotifications);
    const QRect bar1 = parts.ToolBar1->geometry();
    SetTop(parts.ListViewAccounts, bar1.y() + bar1.height() + Scaled(4, dpi));
    parts.ListViewAccounts->resize(parts.ListViewAccounts->width(),
                                   parts.PageControlNotifications->y() - bar1.y() - bar1.height() -
                                       Scaled(10, dpi));
    const QRect bar2 = parts.ToolBar2->geometry();
    const QSize page = parts.TabSheet1->size();
    const QRect global(parts.ListViewNotificationsGlobal->x(),
                       bar2.y() + bar2.height() + Scaled(4, dpi), page.width() - Scaled(16, dpi),
                       page.height() - bar2.y() - bar2.height() - Scaled(14, dpi));
    parts.ListViewNotificationsGlobal->setGeometry(global);
    parts.ListViewNotificationsAccount->setGeometry(parts.ListViewNotificationsAccount->x(),
                                                    global.y(), global.width(), global.height());
  }
  parts.Button2->setGeometry(parts.GroupBox5->x(), parts.Button2->y(), parts.GroupBox5->width(),
                             parts.Button2->height());
}
