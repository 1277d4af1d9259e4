// The places where the dialogs, the pictures, the display scaling and the
// About box join the main window. Each is empty or minimal until its part
// is built.

#include "ui/FormMain.h"

#include <QPainter>
#include <QPixmap>

// Account and notification dialogs.
void TFormMain::ToolButtonAddNewSearchItemClick() {}
void TFormMain::ToolButtonEditAccountItemClick() {}
void TFormMain::ToolButton2Click() {}
void TFormMain::ToolButton6Click() {}
void TFormMain::ToolButton11Click() {}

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
