#pragma once

#include <QFont>

class QWidget;

// The dialogs' design font: Tahoma 8 pt at 96 DPI, given in pixels so that the
// program's own display scaling is the only scaling applied.
QFont DesignFont(bool bold);

// Sets widget's font to the regular or bold design font.
void UseDesignFont(QWidget *widget, bool bold);
