#include "ui/DialogFonts.h"

#include <QWidget>

QFont DesignFont(bool bold) {
  QFont font;
  // The windows are laid out for Tahoma's widths; Lato (fonts-lato) is close
  // to them, so labels fit beside their fields where Tahoma is missing.
  font.setFamilies(
      {QStringLiteral("Tahoma"), QStringLiteral("Lato"), QStringLiteral("DejaVu Sans Condensed")});
  font.setPixelSize(11); // 8 pt at 96 pixels per inch
  font.setBold(bold);
  return font;
}

void UseDesignFont(QWidget *widget, bool bold) {
  widget->setFont(DesignFont(bold));
}
