// The places where the dialogs, the pictures, the display scaling and the
// About box join the main window. Each is empty or minimal until its part
// is built.

#include "ui/FormMain.h"
#include "ui/ItemCommands.h"

#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QTreeWidget>

namespace {

TNotifyRow *SelectedNotifyRow(const QTreeWidget *list) {
  const QList<QTreeWidgetItem *> selected = list->selectedItems();
  return selected.isEmpty() ? nullptr : static_cast<TNotifyRow *>(selected.first());
}

} // namespace

// Account and notification dialogs. The account list the check cycle reads is
// rebuilt after every account dialog, also when a save raised.
void TFormMain::ToolButtonAddNewSearchItemClick() {
  const auto rebuild = qScopeGuard([this] { RebuildAccountList(); });
  if (auto account = AddAccountCommand(this))
    LoadAccountItem(std::move(account));
}

void TFormMain::ToolButtonEditAccountItemClick() {
  TAccountRow *row = SelectedAccountRow();
  if (!row)
    return;
  const auto refresh = qScopeGuard([this, row] {
    UpdateAccountItem(row, row->Record());
    RebuildAccountList();
  });
  EditAccountCommand(this, row->Record());
}

void TFormMain::ToolButton2Click() {
  if (auto item = AddNotificationCommand(this, EmptyGUID))
    LoadNotificationItem(ListViewNotificationsGlobal, std::move(item));
}

void TFormMain::EditSelectedNotification(QTreeWidget *list) {
  TNotifyRow *row = SelectedNotifyRow(list);
  if (!row)
    return;
  const auto refresh = qScopeGuard([row] { UpdateNotificationItem(row, row->Record()); });
  EditNotificationCommand(this, row->Record());
}

void TFormMain::ToolButton6Click() {
  EditSelectedNotification(ListViewNotificationsGlobal);
}
void TFormMain::ToolButton11Click() {
  EditSelectedNotification(ListViewNotificationsAccount);
}

// About box and splash.
void TFormMain::About1Click() {}
void TFormMain::SetAboutVersion(const QString &) {}
void TFormMain::ShowSplash() {}
void TFormMain::CloseSplash() {}

// Display scaling: the window is laid out at 96 DPI (FServices.DisplayScale
// holds the run's value).
void TFormMain::ScaleMainWindow() {}

namespace {

// A plain envelope, with a red mark for new mail, until the artwork exists.
QIcon EnvelopeIcon(bool newMail) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 2));
  painter.setBrush(QColor(245, 245, 240));
  painter.drawRect(3, 8, 26, 18);
  painter.drawPolyline(QPolygon({QPoint(3, 8), QPoint(16, 19), QPoint(29, 8)}));
  if (newMail) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 40, 40));
    painter.drawEllipse(QPoint(25, 8), 6, 6);
  }
  return QIcon(pixmap);
}

} // namespace

// Button and tray pictures.
void TFormMain::LoadIcons() {
  Tray.TrayIconDefault = EnvelopeIcon(false);
  Tray.TrayIconNotification1 = EnvelopeIcon(true);
}
