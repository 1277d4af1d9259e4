#include "ui/DialogFonts.h"

#include <QWidget>

QFont DesignFont(bool bold) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11); // 8 pt at 96 pixels per inch
  font.setBold(bold);
  return font;
}

void UseDesignFont(QWidget *widget, bool bold) {
  widget->setFont(DesignFont(bold));
}
