// The places where the dialogs, the pictures, the display scaling and the
// About box join the main window. Each is empty or minimal until its part
// is built.

#include "alerts/IconLoaderGR32FIHQ.h"
#include "ui/AccountListPanel.h"
#include "ui/Anchors.h"
#include "ui/DPIFunctions.h"
#include "ui/FormMain.h"
#include "ui/NotifyListPanel.h"
#include "ui/ScaleFunctions.h"
#include "ui/SettingsGroup.h"

#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

// Display scaling: the window is laid out at 96 DPI; scale it to the run's
// value and let the anchors keep the scaled layout from now on.
void TFormMain::ScaleMainWindow() {
  const int dpi = FServices.DisplayScale;
  ::ScaleMainWindow({this, &ImageListButtons, ToolBar1, ToolBar2, ListViewAccounts,
                     PageControlNotifications, TabSheet1, ListViewNotificationsGlobal,
                     ListViewNotificationsAccount, GroupBox5, Button2},
                    dpi);
  if (dpi != 96)
    for (QObject *object : findChildren<QObject *>())
      if (auto *anchors = dynamic_cast<TAnchors *>(object))
        anchors->Rebase();
}

// Button and tray pictures.
void TFormMain::LoadIcons() {
  ::LoadIcons(ImageListButtons, Tray.TrayIconDefault, Tray.TrayIconNotification1);
  // The rows' picture scales with the window, like the tool bars' pictures.
  const int rowSize = Scaled(16, FServices.DisplayScale);
  ImageListItems.SetSize(rowSize, rowSize);
  const QImage row(QStringLiteral(":/PNG/ListItem"));
  if (!row.isNull())
    ImageListItems.Add(row);
  for (QTreeWidget *list :
       {ListViewAccounts, ListViewNotificationsGlobal, ListViewNotificationsAccount})
    list->setIconSize(ImageListItems.Size());
  AccountsPanel->RowIcon = GlobalItemsPanel->RowIcon = AccountItemsPanel->RowIcon =
      ImageListItems.Icon(0);
  const std::pair<QToolButton *, int> buttons[] = {{ToolButtonAddNewSearchItem, 0},
                                                   {ToolButtonDeleteSearchItems, 1},
                                                   {ToolButtonClearList, 2},
                                                   {ToolButtonEditAccountItem, 3},
                                                   {ToolButton2, 0},
                                                   {ToolButton3, 1},
                                                   {ToolButton4, 2},
                                                   {ToolButton6, 3},
                                                   {ToolButton7, 0},
                                                   {ToolButton8, 1},
                                                   {ToolButton9, 2},
                                                   {ToolButton11, 3}};
  for (const auto &[button, index] : buttons) {
    button->setIconSize(ImageListButtons.Size());
    button->setIcon(ImageListButtons.Icon(index));
  }
}
