#include "ui/DialogFonts.h"

#include <QLabel>
#include <QLineEdit>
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

QLabel *MakeLabel(QWidget *parent, const QString &text, int x, int y) {
  auto *label = new QLabel(text, parent);
  UseDesignFont(label, false);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QLineEdit *MakeEdit(QWidget *parent, const QString &text, int x, int y, int width) {
  auto *edit = new QLineEdit(text, parent);
  UseDesignFont(edit, false);
  edit->setGeometry(x, y, width, 21);
  return edit;
}

void SetBuddy(QLabel *label, QWidget *field) {
  label->setBuddy(field);
  label->adjustSize();
}
