#pragma once

class QScreen;
class QWidget;
class TImageList;

// Windows are designed at 96 DPI with absolute geometry and scaled by the
// program itself, once, when they are created.

// Scales a window and everything in it by numerator/denominator: every
// child's position and size, minimum and maximum sizes, list column widths,
// the window's client size (it keeps its place) and every font a widget sets
// itself, by pixel size. Parts a layout or a compound control places itself
// are left to it.
void ScaleWidgetTree(QWidget *form, int numerator, int denominator);

// The monitor nearest to the mouse pointer.
QScreen *MonitorUnderPointer();

// dpi, or a smaller one that lets the window (its outer size now) fit the
// monitor under the pointer with 48 pixels kept free below.
int FitScaleToMonitor(QWidget *form, int dpi);

// Scales a dialog from 96 DPI to dpi (fitted to the monitor) and centres it
// on that monitor; edit and combo boxes end with the dialog's scaled font,
// never bold; tool bars are held in panels and resized once with their image
// lists. Returns the DPI applied; 96 changes nothing. Throws TError
// ("Error: <bar> -> <parent>") when a tool bar cannot be fitted after the
// scaling; the dialog's creation should stop there and report it.
int ScaleForm(QWidget *form, int dpi);

// The main window's parts that its scaling moves.
struct TMainWindowParts {
  QWidget *Window = nullptr;
  TImageList *ImageListButtons = nullptr;
  QWidget *ToolBar1 = nullptr;
  QWidget *ToolBar2 = nullptr;
  QWidget *ListViewAccounts = nullptr;
  QWidget *PageControlNotifications = nullptr;
  QWidget *TabSheet1 = nullptr;
  QWidget *ListViewNotificationsGlobal = nullptr;
  QWidget *ListViewNotificationsAccount = nullptr;
  QWidget *GroupBox5 = nullptr;
  QWidget *Button2 = nullptr;
};

// The first step of the main window's creation: unless dpi is 96, scale the
// window, size the button image list to the scaled 24, let the account and
// global tool bars recompute their size and re-lay the three lists below
// them; at every DPI give Button2 the left edge and width of GroupBox5.
void ScaleMainWindow(const TMainWindowParts &parts, int dpi);
