// The main window's controls at their 96-DPI design values.

#include "ui/AccountListPanel.h"
#include "ui/Anchors.h"
#include "ui/DialogFonts.h"
#include "ui/FormMain.h"
#include "ui/ItemListPanel.h"
#include "ui/NotifyListPanel.h"
#include "ui/SettingsGroup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The client area's design size at 96 DPI. It is given to the client's TAnchors as the size the
// places below are measured in, and it is used again to size the window at the end of BuildLayout.
const QSize ClientSize(1119, 442);

// Sets a control's object name and DesignFont(false) and returns the same pointer, so creating,
// naming and assigning to a member fit in one expression.
template <class T> T *Named(T *widget, const QString &name) {
  widget->setObjectName(name);
  widget->setFont(DesignFont(false));
  return widget;
}

} // namespace

// Every control is created at its 96-DPI rectangle through an anchors object. Scaling comes later,
// in ScaleMainWindow, which rebases the anchors. Each anchors object is built after its container
// has been resized to the same size it is given, so that the rectangles and the container agree.
void TFormMain::BuildLayout() {
  setWindowTitle(QStringLiteral("Vandrel"));
  setFont(DesignFont(true));
  auto *client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  setCentralWidget(client);
  client->resize(ClientSize);
  Anchors = new TAnchors(client, ClientSize);

  GroupBox1 = new QGroupBox(client);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  Anchors->Place(GroupBox1, {0, 0, 1119, 403}, akLeft | akTop | akRight | akBottom);
  // The same 1119 x 403 as GroupBox1's rectangle above. Rectangles placed through GroupAnchors are
  // relative to the group box.
  GroupAnchors = new TAnchors(GroupBox1, {1119, 403});

  // The four captions need the whole room up to the settings group: no
  // gap before the edit button here.
  AccountsPanel = new TAccountListPanel(
      GroupBox1, QStringLiteral("ToolBar1"),
      {{QStringLiteral("ToolButtonAddNewSearchItem"), tr(" Add new e-mail account ")},
       {QStringLiteral("ToolButtonDeleteSearchItems"), tr(" Delete selected e-mail account ")},
       {QStringLiteral("ToolButtonClearList"), tr(" Delete all e-mail accounts ")},
       {QStringLiteral("ToolButtonEditAccountItem"),
        tr(" Edit selected e-mail account's settings ")}},
      QStringLiteral("ListViewAccounts"),
      {tr("Account name"), tr("Server host name"), tr("Last check")}, {250, 200});
  // These members mirror the panel's controls. The window's other code, such as LoadIcons and
  // ScaleMainWindow, reaches the bar, the list and the buttons through them.
  ToolBar1 = AccountsPanel->Bar();
  ListViewAccounts = AccountsPanel->List();
  ToolButtonAddNewSearchItem = AccountsPanel->Button(0);
  ToolButtonDeleteSearchItems = AccountsPanel->Button(1);
  ToolButtonClearList = AccountsPanel->Button(2);
  ToolButtonEditAccountItem = AccountsPanel->Button(3);
  GroupAnchors->Place(ToolBar1, {8, 10, 756, 30});
  // The list spans x 8 to 758, which leaves 6 pixels before the settings group at 764. It widens
  // with the group box, and its height stays fixed.
  GroupAnchors->Place(ListViewAccounts, {8, 46, 750, 122}, akLeft | akTop | akRight);

  GroupBox5 = new TSettingsGroup(GroupBox1);
  // The settings group is anchored top and right, so it keeps its size and follows the right edge.
  // The account bar's room is GroupBox5->x() - ToolBar1->x(), which at design size is 764 - 8 =
  // 756, the bar's own width.
  GroupAnchors->Place(GroupBox5, {764, 10, 345, 142}, akTop | akRight);
  Label1 = GroupBox5->Label1;
  Label2 = GroupBox5->Label2;
  Label3 = GroupBox5->Label3;
  Label4 = GroupBox5->Label4;
  SpinEditScanTimerMins = GroupBox5->SpinEditScanTimerMins;
  SpinEditScanTimerSecs = GroupBox5->SpinEditScanTimerSecs;
  CheckBoxRunWithWindows = GroupBox5->CheckBoxRunWithWindows;
  ComboBoxAudioDevice = GroupBox5->ComboBoxAudioDevice;
  CheckBoxNoSplash = GroupBox5->CheckBoxNoSplash;
  // The account bar takes the room beside the settings group, in as many
  // rows as its captions need there.
  GroupAnchors->SetAfterResize([this] { AccountsPanel->Fit(GroupBox5->x() - ToolBar1->x()); });

  // The settings group ends at 10 + 142 = 152, so the button at 158 sits 6 below it.
  Button2 = Named(new QPushButton(tr("&Check for incoming e-mails now"), GroupBox1),
                  QStringLiteral("Button2"));
  GroupAnchors->Place(Button2, {764, 158, 345, 25}, akTop | akRight);

  // The tabs run from y 174 to 395 inside the 403-high group box and stretch on all four sides, so
  // extra window height goes to the notification lists.
  PageControlNotifications =
      Named(new QTabWidget(GroupBox1), QStringLiteral("PageControlNotifications"));
  GroupAnchors->Place(PageControlNotifications, {8, 174, 1103, 221},
                      akLeft | akTop | akRight | akBottom);
  const QStringList notifyColumns{tr("Notification name"), tr("Sender"), tr("Subject")};
  const QString add = tr(" Add new e-mail notification ");
  const QString del = tr(" Delete selected e-mail notification ");
  const QString delAll = tr(" Delete all e-mail notifications ");
  const QString edit = tr(" Edit selected e-mail notification's settings ");
  // Each tab's names are Latin-1 literals, converted with QString::fromLatin1 where they are used.
  // Caption is a QString because it comes from tr.
  struct TPage {
    const char *Sheet, *Bar, *List, *Buttons[4];
    QString Caption;
  };
  const TPage pages[] = {
      {"TabSheet1",
       "ToolBar2",
       "ListViewNotificationsGlobal",
       {"ToolButton2", "ToolButton3", "ToolButton4", "ToolButton6"},
       tr("Detection of all incomming e-mails")},
      {"TabSheet2",
       "ToolBar3",
       "ListViewNotificationsAccount",
       {"ToolButton7", "ToolButton8", "ToolButton9", "ToolButton11"},
       tr("Detection of selected e-mail account")},
  };
  // Kept by index, 0 for the global page and 1 for the account page, so the names, texts and
  // members can be assigned after the loop.
  TNotifyListPanel *panels[2] = {};
  for (int i = 0; i < 2; ++i) {
    const TPage &page = pages[i];
    // Created without a parent; addTab puts the sheet into the tab widget.
    auto *sheet = Named(new QWidget, QString::fromLatin1(page.Sheet));
    PageControlNotifications->addTab(sheet, page.Caption);
    sheet->resize(1095, 193);
    auto *sheetAnchors = new TAnchors(sheet, {1095, 193});
    // The fourth entry's true is GapBefore. It puts a fixed spacer before each notification edit
    // button, which the account bar leaves out.
    auto *panel = new TNotifyListPanel(sheet, QString::fromLatin1(page.Bar),
                                       {{QString::fromLatin1(page.Buttons[0]), add},
                                        {QString::fromLatin1(page.Buttons[1]), del},
                                        {QString::fromLatin1(page.Buttons[2]), delAll},
                                        {QString::fromLatin1(page.Buttons[3]), edit, true}},
                                       QString::fromLatin1(page.List), notifyColumns, {250, 250});
    // Inside the 193-high sheet, the bar spans y 4 to 34 and the list spans y 40 to 185, 8 from
    // the bottom.
    sheetAnchors->Place(panel->Bar(), {8, 4, 1077, 30}, akLeft | akTop | akRight);
    sheetAnchors->Place(panel->List(), {8, 40, 1077, 145}, akLeft | akTop | akRight | akBottom);
    // Here the bar is anchored left and right, so after each resize its own width is the room Fit
    // wraps into. The account bar instead measures up to the settings group.
    sheetAnchors->SetAfterResize([panel] { panel->Fit(panel->Bar()->width()); });
    panels[i] = panel;
    (i == 0 ? TabSheet1 : TabSheet2) = sheet;
  }
  // What a screen reader calls the three lists.
  AccountsPanel->List()->setAccessibleName(tr("E-mail accounts"));
  panels[0]->List()->setAccessibleName(tr("Notifications for every account"));
  panels[1]->List()->setAccessibleName(tr("Notifications for the selected account"));
  PageControlNotifications->setAccessibleName(tr("Notification items"));
  GlobalItemsPanel = panels[0];
  AccountItemsPanel = panels[1];
  AccountItemsPanel->Global = false;
  GlobalItemsPanel->EmptyText = tr("Global e-mail notification list is empty!");
  GlobalItemsPanel->ConfirmDeleteAllText =
      tr("Are you sure you wish to delete all global e-mail notification?");
  AccountItemsPanel->EmptyText = tr("E-mail notification list is empty!");
  AccountItemsPanel->ConfirmDeleteAllText =
      tr("Are you sure you wish to delete all e-mail notification for this account?");
  ToolBar2 = GlobalItemsPanel->Bar();
  ToolBar3 = AccountItemsPanel->Bar();
  ListViewNotificationsGlobal = GlobalItemsPanel->List();
  ListViewNotificationsAccount = AccountItemsPanel->List();
  // These are pointers to the members, so the nested loop fills all eight. Their order must match
  // each page's Buttons array and the panel's button order.
  QToolButton **buttons[2][4] = {{&ToolButton2, &ToolButton3, &ToolButton4, &ToolButton6},
                                 {&ToolButton7, &ToolButton8, &ToolButton9, &ToolButton11}};
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b)
      *buttons[i][b] = panels[i]->Button(b);

  // Close spans x 955 to 1030 and Exit spans 1036 to 1111, 8 from the right edge. Both span y 409
  // to 434 in the 442-high client, and they follow the bottom-right corner.
  ButtonClose = Named(new QPushButton(tr("C&lose"), client), QStringLiteral("ButtonClose"));
  Anchors->Place(ButtonClose, {955, 409, 75, 25}, akRight | akBottom);
  Button1 = Named(new QPushButton(tr("E&xit"), client), QStringLiteral("Button1"));
  Anchors->Place(Button1, {1036, 409, 75, 25}, akRight | akBottom);

  // The menus must exist before the resize below, which adds the menu bar's height. The minimum
  // width is 1135 - 16 = 1119, and the minimum client height is 400 - 39 - 20 = 341 plus the menu
  // bar.
  BuildMenus();
  BuildTrayMenu();
  // The client area is designed at 1119 x 442, below the menu bar.
  resize(ClientSize.width(), ClientSize.height() + menuBar()->sizeHint().height());
  // 1135 x 400 is the outer size with a frame of 8 at the sides and 31 for the
  // caption, and a menu bar of 20; Qt's sizes leave the frame out.
  setMinimumSize(1135 - 16, 400 - 39 - 20 + menuBar()->sizeHint().height());
}

// Each action is connected to its handler and given an object name. The Debug menu is fully built,
// but its menu action is hidden, so it does not appear in the menu bar.
void TFormMain::BuildMenus() {
  MenuFile = menuBar()->addMenu(tr("&File"));
  MenuFile->setObjectName(QStringLiteral("MenuFile"));
  MenuFile->addAction(tr("E&xit"), this, &TFormMain::Exit1Click)
      ->setObjectName(QStringLiteral("Exit1"));
  MenuOptions = menuBar()->addMenu(tr("&Options"));
  MenuOptions->setObjectName(QStringLiteral("MenuOptions"));
  MenuOptions->addAction(tr("Online &Help... (F1)"), this, &TFormMain::OnlineHelp1Click)
      ->setObjectName(QStringLiteral("OnlineHelp1"));
  MenuOptions->addAction(tr("&About..."), this, &TFormMain::About1Click)
      ->setObjectName(QStringLiteral("About1"));
  MenuDebug = menuBar()->addMenu(tr("Debug"));
  MenuDebug->setObjectName(QStringLiteral("MenuDebug"));
  MenuDebug->addAction(tr("Play Notification Sound"), this, &TFormMain::PlayNotificationSound1Click)
      ->setObjectName(QStringLiteral("PlayNotificationSound1"));
  MenuDebug->addAction(tr("List Width?"), this, &TFormMain::ListWidth1Click)
      ->setObjectName(QStringLiteral("ListWidth1"));
  MenuDebug->addAction(tr("Icons width?"), this, &TFormMain::Iconswidth1Click)
      ->setObjectName(QStringLiteral("Iconswidth1"));
  MenuDebug->menuAction()->setVisible(false);
}

// The popup is a child of the window.
void TFormMain::BuildTrayMenu() {
  PopupMenuTrayIcon = new QMenu(this);
  PopupMenuTrayIcon->setObjectName(QStringLiteral("PopupMenuTrayIcon"));
  PopupMenuTrayIcon->addAction(tr("&Check e-mails now"), this, &TFormMain::CheckEmailsNowClick)
      ->setObjectName(QStringLiteral("CheckEmailsNow1"));
  // Where a left click opens this menu, the sound cannot be stopped otherwise
  // without opening the mail program.
  QAction *stopSound =
      PopupMenuTrayIcon->addAction(tr("&Stop sound"), this, &TFormMain::StopSound1Click);
  stopSound->setObjectName(QStringLiteral("StopSound1"));
  // Connected to aboutToShow, so PopupMenuTrayIconPopup runs each time just before the menu
  // appears.
  connect(PopupMenuTrayIcon, &QMenu::aboutToShow, this, &TFormMain::PopupMenuTrayIconPopup);
  PopupMenuTrayIcon->addSeparator();
  PopupMenuTrayIcon->addAction(tr("Show &Window..."), this, &TFormMain::Show1Click)
      ->setObjectName(QStringLiteral("Show1"));
  PopupMenuTrayIcon->addSeparator();
  PopupMenuTrayIcon->addAction(tr("&Quit"), this, &TFormMain::Quit1Click)
      ->setObjectName(QStringLiteral("Quit1"));
}
