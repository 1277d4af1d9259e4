// The main window's controls at their 96-DPI design values.

#include "ui/Anchors.h"
#include "ui/DialogFonts.h"
#include "ui/FormMain.h"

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

const QSize ClientSize(1119, 442);

template <class T> T *Named(T *widget, const QString &name) {
  widget->setObjectName(name);
  widget->setFont(DesignFont(false));
  return widget;
}

} // namespace

QWidget *TFormMain::BuildToolBar(QWidget *parent, const QString &name, const QRect &rect,
                                 const std::vector<std::pair<QToolButton **, QString>> &buttons) {
  auto *bar = Named(new QWidget(parent), name);
  // The captions carry their own blanks at both ends: no further padding, so
  // that the account bar's four captions fit beside the settings group.
  bar->setStyleSheet(QStringLiteral("QToolButton { padding-left: 0px; padding-right: 0px; }"));
  auto *layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const auto &[field, caption] : buttons) {
    if (!field) {
      layout->addSpacing(8); // the separator
      continue;
    }
    auto *button = new QToolButton(bar);
    button->setFont(DesignFont(false));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // As wide as the caption needs in the font at hand, so that no caption
    // is cut at any scale and the buttons fit their bar.
    button->setFixedHeight(30);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(button);
    *field = button;
  }
  layout->addStretch();
  bar->setGeometry(rect);
  return bar;
}

QTreeWidget *TFormMain::BuildList(QWidget *parent, const QString &name, const QStringList &columns,
                                  const std::vector<int> &widths) {
  auto *list = Named(new QTreeWidget(parent), name);
  list->setHeaderLabels(columns);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSortingEnabled(false);
  list->header()->setSectionsClickable(false);
  list->header()->setStretchLastSection(true);
  for (size_t i = 0; i < widths.size(); ++i)
    list->setColumnWidth(static_cast<int>(i), widths[i]);
  // The dialog face colour, and the selection stays visible without focus.
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  list->setPalette(palette);
  return list;
}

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
  GroupAnchors = new TAnchors(GroupBox1, {1119, 403});

  // The four captions need the whole room up to the settings group: no
  // separator before the edit button here.
  ToolBar1 = BuildToolBar(
      GroupBox1, QStringLiteral("ToolBar1"), {8, 10, 756, 30},
      {{&ToolButtonAddNewSearchItem, QStringLiteral(" Add new e-mail account ")},
       {&ToolButtonDeleteSearchItems, QStringLiteral(" Delete selected e-mail account ")},
       {&ToolButtonClearList, QStringLiteral(" Delete all e-mail accounts ")},
       {&ToolButtonEditAccountItem, QStringLiteral(" Edit selected e-mail account's settings ")}});
  GroupAnchors->Place(ToolBar1, {8, 10, 756, 30});
  ToolButtonAddNewSearchItem->setObjectName(QStringLiteral("ToolButtonAddNewSearchItem"));
  ToolButtonDeleteSearchItems->setObjectName(QStringLiteral("ToolButtonDeleteSearchItems"));
  ToolButtonClearList->setObjectName(QStringLiteral("ToolButtonClearList"));
  ToolButtonEditAccountItem->setObjectName(QStringLiteral("ToolButtonEditAccountItem"));

  ListViewAccounts = BuildList(GroupBox1, QStringLiteral("ListViewAccounts"),
                               {QStringLiteral("Account name"), QStringLiteral("Server host name"),
                                QStringLiteral("Last check")},
                               {250, 200});
  GroupAnchors->Place(ListViewAccounts, {8, 46, 750, 107}, akLeft | akTop | akRight);

  GroupBox5 =
      Named(new QGroupBox(QStringLiteral(" Settings: "), GroupBox1), QStringLiteral("GroupBox5"));
  GroupBox5->setFont(DesignFont(true));
  GroupAnchors->Place(GroupBox5, {764, 10, 345, 127}, akTop | akRight);
  Label1 = Named(new QLabel(QStringLiteral("E-mail check interval:"), GroupBox5),
                 QStringLiteral("Label1"));
  Label1->move(16, 21);
  SpinEditScanTimerMins = Named(new QSpinBox(GroupBox5), QStringLiteral("SpinEditScanTimerMins"));
  SpinEditScanTimerMins->setRange(1, 60);
  SpinEditScanTimerMins->setValue(5);
  SpinEditScanTimerMins->setGeometry(128, 18, 50, 22);
  Label2 = Named(new QLabel(QStringLiteral("minutes"), GroupBox5), QStringLiteral("Label2"));
  Label2->move(184, 21);
  SpinEditScanTimerSecs = Named(new QSpinBox(GroupBox5), QStringLiteral("SpinEditScanTimerSecs"));
  SpinEditScanTimerSecs->setRange(0, 59);
  SpinEditScanTimerSecs->setValue(0);
  SpinEditScanTimerSecs->setGeometry(227, 18, 50, 22);
  Label3 = Named(new QLabel(QStringLiteral("seconds"), GroupBox5), QStringLiteral("Label3"));
  Label3->move(283, 21);
  CheckBoxRunWithWindows =
      Named(new QCheckBox(QStringLiteral("Start Vandrel automatically when I log in"), GroupBox5),
            QStringLiteral("CheckBoxRunWithWindows"));
  CheckBoxRunWithWindows->setGeometry(16, 46, 321, 17);
  Label4 = Named(new QLabel(QStringLiteral("Audio device:"), GroupBox5), QStringLiteral("Label4"));
  Label4->move(16, 76);
  ComboBoxAudioDevice = Named(new QComboBox(GroupBox5), QStringLiteral("ComboBoxAudioDevice"));
  ComboBoxAudioDevice->setEditable(false);
  ComboBoxAudioDevice->setGeometry(87, 72, 242, 21);
  CheckBoxNoSplash =
      Named(new QCheckBox(QStringLiteral("Don't show splash screen on startup"), GroupBox5),
            QStringLiteral("CheckBoxNoSplash"));
  CheckBoxNoSplash->setGeometry(16, 99, 313, 17);
  for (QLabel *label : {Label1, Label2, Label3, Label4})
    label->adjustSize();

  Button2 = Named(new QPushButton(QStringLiteral("Check for incoming e-mails now"), GroupBox1),
                  QStringLiteral("Button2"));
  GroupAnchors->Place(Button2, {764, 143, 345, 25}, akTop | akRight);

  PageControlNotifications =
      Named(new QTabWidget(GroupBox1), QStringLiteral("PageControlNotifications"));
  GroupAnchors->Place(PageControlNotifications, {8, 159, 1103, 236},
                      akLeft | akTop | akRight | akBottom);
  const QStringList notifyColumns{QStringLiteral("Notification name"), QStringLiteral("Sender"),
                                  QStringLiteral("Subject")};
  struct TPage {
    QWidget **Sheet;
    QWidget **Bar;
    QTreeWidget **List;
    const char *SheetName;
    const char *BarName;
    const char *ListName;
    QString Caption;
    std::vector<std::pair<QToolButton **, QString>> Buttons;
  };
  const QString add = QStringLiteral(" Add new e-mail notification ");
  const QString del = QStringLiteral(" Delete selected e-mail notification ");
  const QString delAll = QStringLiteral(" Delete all e-mail notifications ");
  const QString edit = QStringLiteral(" Edit selected e-mail notification's settings ");
  TPage pages[] = {
      {&TabSheet1,
       &ToolBar2,
       &ListViewNotificationsGlobal,
       "TabSheet1",
       "ToolBar2",
       "ListViewNotificationsGlobal",
       QStringLiteral("Detection of all incomming e-mails"),
       {{&ToolButton2, add},
        {&ToolButton3, del},
        {&ToolButton4, delAll},
        {nullptr, {}},
        {&ToolButton6, edit}}},
      {&TabSheet2,
       &ToolBar3,
       &ListViewNotificationsAccount,
       "TabSheet2",
       "ToolBar3",
       "ListViewNotificationsAccount",
       QStringLiteral("Detection of selected e-mail account"),
       {{&ToolButton7, add},
        {&ToolButton8, del},
        {&ToolButton9, delAll},
        {nullptr, {}},
        {&ToolButton11, edit}}},
  };
  for (TPage &page : pages) {
    auto *sheet = Named(new QWidget, QString::fromLatin1(page.SheetName));
    PageControlNotifications->addTab(sheet, page.Caption);
    sheet->resize(1095, 208);
    auto *sheetAnchors = new TAnchors(sheet, {1095, 208});
    *page.Bar =
        BuildToolBar(sheet, QString::fromLatin1(page.BarName), {8, 4, 1077, 30}, page.Buttons);
    sheetAnchors->Place(*page.Bar, {8, 4, 1077, 30}, akLeft | akTop | akRight);
    *page.List = BuildList(sheet, QString::fromLatin1(page.ListName), notifyColumns, {250, 250});
    sheetAnchors->Place(*page.List, {8, 40, 1077, 160}, akLeft | akTop | akRight | akBottom);
    *page.Sheet = sheet;
  }
  const std::pair<QToolButton *, const char *> names[] = {
      {ToolButton2, "ToolButton2"}, {ToolButton3, "ToolButton3"},  {ToolButton4, "ToolButton4"},
      {ToolButton6, "ToolButton6"}, {ToolButton7, "ToolButton7"},  {ToolButton8, "ToolButton8"},
      {ToolButton9, "ToolButton9"}, {ToolButton11, "ToolButton11"}};
  for (const auto &[button, name] : names)
    button->setObjectName(QString::fromLatin1(name));

  ButtonClose =
      Named(new QPushButton(QStringLiteral("Close"), client), QStringLiteral("ButtonClose"));
  Anchors->Place(ButtonClose, {955, 409, 75, 25}, akRight | akBottom);
  Button1 = Named(new QPushButton(QStringLiteral("Exit"), client), QStringLiteral("Button1"));
  Anchors->Place(Button1, {1036, 409, 75, 25}, akRight | akBottom);

  BuildMenus();
  BuildTrayMenu();
  // The client area is designed at 1119 x 442, below the menu bar.
  resize(ClientSize.width(), ClientSize.height() + menuBar()->sizeHint().height());
  // 1135 x 400 is the outer size with a frame of 8 at the sides and 31 for the
  // caption, and a menu bar of 20; Qt's sizes leave the frame out.
  setMinimumSize(1135 - 16, 400 - 39 - 20 + menuBar()->sizeHint().height());
}

void TFormMain::BuildMenus() {
  MenuFile = menuBar()->addMenu(QStringLiteral("File"));
  MenuFile->setObjectName(QStringLiteral("MenuFile"));
  MenuFile->addAction(QStringLiteral("Exit"), this, &TFormMain::Exit1Click)
      ->setObjectName(QStringLiteral("Exit1"));
  MenuOptions = menuBar()->addMenu(QStringLiteral("Options"));
  MenuOptions->setObjectName(QStringLiteral("MenuOptions"));
  MenuOptions->addAction(QStringLiteral("Online Help... (F1)"), this, &TFormMain::OnlineHelp1Click)
      ->setObjectName(QStringLiteral("OnlineHelp1"));
  MenuOptions->addAction(QStringLiteral("About..."), this, &TFormMain::About1Click)
      ->setObjectName(QStringLiteral("About1"));
  MenuDebug = menuBar()->addMenu(QStringLiteral("Debug"));
  MenuDebug->setObjectName(QStringLiteral("MenuDebug"));
  MenuDebug
      ->addAction(QStringLiteral("Play Notification Sound"), this,
                  &TFormMain::PlayNotificationSound1Click)
      ->setObjectName(QStringLiteral("PlayNotificationSound1"));
  MenuDebug->addAction(QStringLiteral("List Width?"), this, &TFormMain::ListWidth1Click)
      ->setObjectName(QStringLiteral("ListWidth1"));
  MenuDebug->addAction(QStringLiteral("Icons width?"), this, &TFormMain::Iconswidth1Click)
      ->setObjectName(QStringLiteral("Iconswidth1"));
  MenuDebug->menuAction()->setVisible(false);
}

void TFormMain::BuildTrayMenu() {
  PopupMenuTrayIcon = new QMenu(this);
  PopupMenuTrayIcon->setObjectName(QStringLiteral("PopupMenuTrayIcon"));
  PopupMenuTrayIcon
      ->addAction(QStringLiteral("Check e-mails now"), this, &TFormMain::CheckEmailsNowClick)
      ->setObjectName(QStringLiteral("CheckEmailsNow1"));
  // Where a left click opens this menu, the sound cannot be stopped otherwise
  // without opening the mail program.
  QAction *stopSound =
      PopupMenuTrayIcon->addAction(QStringLiteral("Stop sound"), this, &TFormMain::StopSound1Click);
  stopSound->setObjectName(QStringLiteral("StopSound1"));
  connect(PopupMenuTrayIcon, &QMenu::aboutToShow, this, &TFormMain::PopupMenuTrayIconPopup);
  PopupMenuTrayIcon->addSeparator();
  PopupMenuTrayIcon->addAction(QStringLiteral("Show Window..."), this, &TFormMain::Show1Click)
      ->setObjectName(QStringLiteral("Show1"));
  PopupMenuTrayIcon->addSeparator();
  PopupMenuTrayIcon->addAction(QStringLiteral("Quit"), this, &TFormMain::Quit1Click)
      ->setObjectName(QStringLiteral("Quit1"));
}
