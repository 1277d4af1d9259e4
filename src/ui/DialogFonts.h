#pragma once

#include <QFont>

class QLabel;
class QLineEdit;
class QString;
class QWidget;

// The windows' design font: Tahoma 8 pt at 96 DPI (or the nearest font in
// width that is installed), given in pixels so that the program's own display
// scaling is the only scaling applied.
QFont DesignFont(bool bold);

// Sets widget's font to the regular or bold design font.
void UseDesignFont(QWidget *widget, bool bold);

// A label at (x, y) sized to its text, and an edit box of the design height,
// both in the design font: the dialogs' common controls.
QLabel *MakeLabel(QWidget *parent, const QString &text, int x, int y);
QLineEdit *MakeEdit(QWidget *parent, const QString &text, int x, int y, int width);

// Ties a caption to its field: its mnemonic focuses the field and a screen
// reader names the field by it. The caption is sized again as drawn, without
// the mnemonic's mark.
void SetBuddy(QLabel *label, QWidget *field);
