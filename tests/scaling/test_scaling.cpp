/*
 * Tests the display-scaling helpers on Qt's offscreen platform, which main sets up with two fake
 * monitors: a first one at 120 logical DPI and a second, 1280 x 720, under the pointer. Small
 * builders recreate forms at their design pixel sizes, with an 11-pixel font and 24-pixel images.
 * Each test scales such a form with MulDiv, InitDisplayScale, ScaleMainWindow, FitScaleToMonitor
 * or ScaleForm. It then checks the sizes, fonts, gaps and tool-bar holders against values worked
 * out with MulDiv. chooseDisplayScale changes the global DisplayScale and restores its old value
 * afterwards.
 */
#include "alerts/ImageList.h"
#include "core/Error.h"
#include "core/SettingsFolder.h"
#include "support/TempHome.h"
#include "ui/DPIFunctions.h"
#include "ui/ScaleFunctions.h"
#include "ui/ToolBarImages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// Every form is designed with this 11-pixel DejaVu Sans, so a scaled font size is MulDiv(11, dpi,
// 96), for example 22 at 192 DPI.
QFont DesignFont(bool bold) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

// Creates a child of type T under parent at a fixed design geometry; the object name is what
// Geometries keys on and what holder panel names and ScaleForm's error text are built from.
template <typename T> T *Place(QWidget *parent, const char *name, QRect geometry) {
  auto *widget = new T(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
  return widget;
}

QToolBar *MakeToolBar(QWidget *parent, const char *name, QPoint at, int width, TImageList *list) {
  // Each bar gets a fixed 30-pixel design height at the given point and width, and cannot be
  // dragged away from it.
  auto *bar = Place<QToolBar>(parent, name, QRect(at, QSize(width, 30)));
  bar->setMovable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The null entry becomes a separator, giving four buttons with one separator before Edit.
  const char *captions[] = {" Add ", " Delete ", " Delete all ", nullptr, " Edit "};
  for (int i = 0; i < 5; ++i) {
    if (!captions[i]) {
      bar->addSeparator();
      continue;
    }
    QAction *action = bar->addAction(QString::fromLatin1(captions[i]));
    // Image indices run 0, 1, 2 for the first three captions; Edit, at i = 4, takes index 3 so the
    // separator leaves no hole in the list.
    SetImageIndex(action, i < 3 ? i : 3);
  }
  // The list is attached only after every action and its image index exist.
  SetToolBarImages(bar, list);
  return bar;
}

// The main window's widgets at their design places, as the real window has them.
struct TMainWindow {
  std::unique_ptr<QMainWindow> Window;
  // The image list is created without a parent widget, so this pointer is its only owner.
  std::unique_ptr<TImageList> Images;
  // Non-owning pointers into Window and Images, valid only while this struct keeps them.
  TMainWindowParts Parts;
};

// Builds FormMain at design sizes: a 1119 x 442 client area under a File menu, the accounts list
// below ToolBar1, the scan-timer group with Button2 under it, and a two-page tab control whose
// pages each hold a tool bar and a list.
TMainWindow BuildMainWindow() {
  TMainWindow m;
  m.Window = std::make_unique<QMainWindow>();
  m.Images = std::make_unique<TImageList>(24, 24);
  QMainWindow *window = m.Window.get();
  window->setObjectName(QStringLiteral("FormMain"));
  window->setFont(DesignFont(true));
  window->menuBar()->addMenu(QStringLiteral("File"));
  auto *w = new QWidget(window);
  w->setObjectName(QStringLiteral("Client"));
  window->setCentralWidget(w);
  w->resize(1119, 442);
  // The menu bar's height is added on top so the central widget, not the whole window, keeps the
  // 1119 x 442 design size; the minimum allows 392 client pixels plus the menu.
  const int menu = window->menuBar()->sizeHint().height();
  window->resize(1119, 442 + menu);
  window->setMinimumSize(1119, 392 + menu);
  auto *group1 = Place<QGroupBox>(w, "GroupBox1", {0, 0, 1119, 403});
  auto *bar1 = MakeToolBar(group1, "ToolBar1", {8, 10}, 750, m.Images.get());
  auto *accounts = Place<QTreeWidget>(group1, "ListViewAccounts", {8, 46, 750, 107});
  accounts->setColumnCount(2);
  accounts->header()->resizeSection(0, 250);
  auto *group5 = Place<QGroupBox>(group1, "GroupBox5", {764, 10, 345, 127});
  auto *spin = Place<QSpinBox>(group5, "SpinEditScanTimerMins", {128, 18, 50, 22});
  spin->setFont(DesignFont(false));
  auto *button2 = Place<QPushButton>(group1, "Button2", {760, 143, 349, 25});
  auto *pages = Place<QTabWidget>(group1, "PageControlNotifications", {8, 159, 1103, 236});
  // Pages start without a parent; addTab reparents them into the tab control.
  auto *sheet1 = new QWidget;
  sheet1->setObjectName(QStringLiteral("TabSheet1"));
  auto *sheet2 = new QWidget;
  sheet2->setObjectName(QStringLiteral("TabSheet2"));
  pages->addTab(sheet1, QStringLiteral("Detection of all incomming e-mails"));
  pages->addTab(sheet2, QStringLiteral("Detection of selected e-mail account"));
  auto *bar2 = MakeToolBar(sheet1, "ToolBar2", {8, 4}, 1000, m.Images.get());
  auto *global = Place<QTreeWidget>(sheet1, "ListViewNotificationsGlobal", {8, 40, 1077, 160});
  // ToolBar3 is built for the second page but not kept in Parts.
  MakeToolBar(sheet2, "ToolBar3", {8, 4}, 1000, m.Images.get());
  auto *perAccount = Place<QTreeWidget>(sheet2, "ListViewNotificationsAccount", {8, 40, 1077, 160});
  Place<QPushButton>(w, "ButtonClose", {955, 409, 75, 25});
  Place<QPushButton>(w, "Button1", {1036, 409, 75, 25});
  // Aggregate initialisation, so this order has to follow the field order declared in
  // TMainWindowParts.
  m.Parts = {window, m.Images.get(), bar1,       bar2,   accounts, pages,
             sheet1, global,         perAccount, group5, button2};
  return m;
}

// Maps the object name of every named descendant, and of root itself, to its geometry; names
// starting with qt_ belong to Qt's internal children and are skipped, and a name used twice keeps
// only one geometry.
QMap<QString, QRect> Geometries(const QWidget *root) {
  QMap<QString, QRect> all;
  for (const QWidget *w : root->findChildren<QWidget *>())
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
      all.insert(w->objectName(), w->geometry());
  all.insert(root->objectName(), root->geometry());
  return all;
}

} // namespace

class TTestScaling : public QObject {
  Q_OBJECT

private slots:
  void mulDiv_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    // Results are rounded to nearest with halves away from zero: 10 * 120 / 96 = 12.5 gives 13 and
    // -12.5 gives -13, 11 * 120 / 96 = 13.75 gives 14; 100000000 * 192 overflows 32 bits, so the
    // product needs 64; a zero denominator gives -1.
    QTest::newRow("exact") << 24 << 192 << 96 << 48;
    QTest::newRow("half up") << 10 << 120 << 96 << 13;
    QTest::newRow("below half") << 11 << 120 << 96 << 14;
    QTest::newRow("negative half away from zero") << -10 << 120 << 96 << -13;
    QTest::newRow("negative denominator") << 10 << 120 << -96 << -13;
    QTest::newRow("needs 64 bits") << 100000000 << 192 << 96 << 200000000;
    QTest::newRow("zero denominator") << 5 << 5 << 0 << -1;
  }
  void mulDiv() {
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(MulDiv(number, numerator, denominator), expected);
  }

  // The first screen of the test platform reports 120 DPI.
  void chooseDisplayScale_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("expected");
    // No file, Scaling=0, text, a negative or an out-of-range value all fall back to the first
    // screen's 120 DPI; an accepted explicit value such as 96 or 144 overrides the screen.
    QTest::newRow("no settings file") << QByteArray() << 120;
    QTest::newRow("automatic") << QByteArray("[Display]\nScaling=0\n") << 120;
    QTest::newRow("96 on a 125 % screen") << QByteArray("[Display]\nScaling=96\n") << 96;
    QTest::newRow("150 %") << QByteArray("[Display]\nScaling=144\n") << 144;
    QTest::newRow("not a number") << QByteArray("[Display]\nScaling=big\n") << 120;
    QTest::newRow("negative") << QByteArray("[Display]\nScaling=-144\n") << 120;
    QTest::newRow("absurd") << QByteArray("[Display]\nScaling=100000\n") << 120;
  }
  void chooseDisplayScale() {
    QFETCH(QByteArray, settings);
    QFETCH(int, expected);
    // The settings file goes into GetSettingsFolder() while this TTempHome is alive; a null
    // QByteArray means no file is written at all.
    TTempHome home;
    const QString file = GetSettingsFolder() + QStringLiteral("vandrel.ini");
    if (!settings.isNull()) {
      QFile out(file);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(settings);
    }
    // InitDisplayScale also stores its result in the global DisplayScale, which later tests read,
    // so the old value is put back.
    const int saved = DisplayScale;
    QCOMPARE(InitDisplayScale(file), expected);
    QCOMPARE(DisplayScale, expected);
    DisplayScale = saved;
  }

  void mainWindow_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("gap4");
    QTest::addColumn<int>("gap10");
    QTest::addColumn<int>("gap14");
    QTest::addColumn<int>("gap16");
    // Each expected value is MulDiv of the 96-DPI design number: at 120 DPI 24 -> 30, 4 -> 5, 10
    // -> 12.5 -> 13, 14 -> 17.5 -> 18, 16 -> 20.
    QTest::newRow("100 %") << 96 << 24 << 4 << 10 << 14 << 16;
    QTest::newRow("125 %") << 120 << 30 << 5 << 13 << 18 << 20;
    QTest::newRow("150 %") << 144 << 36 << 6 << 15 << 21 << 24;
    QTest::newRow("200 %") << 192 << 48 << 8 << 20 << 28 << 32;
  }
  void mainWindow() {
    QFETCH(int, dpi);
    QFETCH(int, icon);
    QFETCH(int, gap4);
    QFETCH(int, gap10);
    QFETCH(int, gap14);
    QFETCH(int, gap16);
    TMainWindow m = BuildMainWindow();
    const TMainWindowParts &p = m.Parts;
    // Design geometries are taken before scaling, for the comparison at 96 DPI.
    const QMap<QString, QRect> design = Geometries(p.Window);
    ScaleMainWindow(p, dpi);

    // At every DPI the check button lines up with the settings group.
    QCOMPARE(p.Button2->x(), p.GroupBox5->x());
    QCOMPARE(p.Button2->width(), p.GroupBox5->width());
    // The shared image list and ToolBar1's icons both take the scaled icon size, e.g. 36 at 144
    // DPI.
    QCOMPARE(p.ImageListButtons->Size(), QSize(icon, icon));
    QCOMPARE(static_cast<QToolBar *>(p.ToolBar1)->iconSize(), QSize(icon, icon));
    // At 96 DPI nothing else may move; Button2 is left out of both maps because its design place
    // (x 760, width 349) differs from GroupBox5's (x 764, width 345), so lining it up moves it
    // even here.
    if (dpi == 96) {
      QMap<QString, QRect> after = Geometries(p.Window);
      after.remove(QStringLiteral("Button2"));
      QMap<QString, QRect> expected = design;
      expected.remove(QStringLiteral("Button2"));
      QCOMPARE(after, expected);
      QCOMPARE(p.Window->font().pixelSize(), 11);
      return;
    }
    auto *window = static_cast<QMainWindow *>(p.Window);
    // The client area scales from 1119 x 442, e.g. to 1399 x 553 at 120 DPI (1398.75 and 552.5
    // rounded up); the menu bar's height is added unscaled, as measured after scaling.
    const QSize client(MulDiv(1119, dpi, 96), MulDiv(442, dpi, 96));
    const int menu = window->menuBar()->sizeHint().height();
    QCOMPARE(window->centralWidget()->size(), client);
    QCOMPARE(window->size(), client + QSize(0, menu));
    QCOMPARE(window->minimumSize(), QSize(MulDiv(1119, dpi, 96), MulDiv(392, dpi, 96) + menu));
    QCOMPARE(p.GroupBox5->geometry(), QRect(MulDiv(764, dpi, 96), MulDiv(10, dpi, 96),
                                            MulDiv(345, dpi, 96), MulDiv(127, dpi, 96)));
    // The window font goes from 11 to MulDiv(11, dpi, 96), e.g. 13.75 -> 14 at 120 DPI, and stays
    // bold; the spin box's own font scales the same way.
    QCOMPARE(p.Window->font().pixelSize(), MulDiv(11, dpi, 96));
    QVERIFY(p.Window->font().bold());
    auto *spin = p.GroupBox5->findChild<QSpinBox *>();
    QCOMPARE(spin->font().pixelSize(), MulDiv(11, dpi, 96));
    // The accounts list's first column, 250 wide in design, scales too.
    QCOMPARE(static_cast<QTreeWidget *>(p.ListViewAccounts)->header()->sectionSize(0),
             MulDiv(250, dpi, 96));

    // Each list sits gap4 below its tool bar; the accounts list fills down to the tab control less
    // gap10, and the page list fills the sheet's height less gap14 and its width less gap16.
    const QRect bar1 = p.ToolBar1->geometry();
    QCOMPARE(p.ListViewAccounts->y(), bar1.y() + bar1.height() + gap4);
    QCOMPARE(p.ListViewAccounts->height(),
             p.PageControlNotifications->y() - bar1.y() - bar1.height() - gap10);
    const QRect bar2 = p.ToolBar2->geometry();
    const QRect global = p.ListViewNotificationsGlobal->geometry();
    QCOMPARE(global.y(), bar2.y() + bar2.height() + gap4);
    QCOMPARE(global.width(), p.TabSheet1->width() - gap16);
    QCOMPARE(global.height(), p.TabSheet1->height() - bar2.y() - bar2.height() - gap14);
    // The page is laid out at the scaled size of the page control.
    QVERIFY(p.TabSheet1->width() > p.PageControlNotifications->width() - 16);
    QVERIFY(p.TabSheet1->height() > p.PageControlNotifications->height() * 3 / 4);
    // A positive height shows the tool bar plus gaps still fit inside the scaled sheet.
    QVERIFY(global.height() > 0);
    // The hidden second page's list must get exactly the same geometry.
    QCOMPARE(p.ListViewNotificationsAccount->geometry(), global);
    // Shown, the page control lays its pages out where they were assumed.
    const QSize page = p.TabSheet1->size();
    // Showing the window lets the tab control do its own layout; the page and client sizes must
    // still match what scaling assumed.
    p.Window->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.Window));
    QCOMPARE(p.TabSheet1->size(), page);
    QCOMPARE(window->centralWidget()->size(), client);
  }

  void fitScaleToMonitor_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("expected");
    // The pointer's monitor is 1280 x 720: at 192 DPI 600 x 300 becomes 1200 x 600 and fits; 600 x
    // 420 would be 840 high, so 153 is used, giving 956 x 669; 640 x 336 becomes exactly 1280 wide
    // and keeps 192; 1400 x 800 is too big even at 120 and gets 80.
    QTest::newRow("fits") << QSize(600, 300) << 192 << 192;
    QTest::newRow("too high at 200 %") << QSize(600, 420) << 192 << 153;
    QTest::newRow("exactly fits") << QSize(640, 336) << 192 << 192;
    QTest::newRow("larger than the monitor") << QSize(1400, 800) << 120 << 80;
  }
  // The pointer rests on the second monitor, 1280 x 720.
  void fitScaleToMonitor() {
    QFETCH(QSize, size);
    QFETCH(int, dpi);
    QFETCH(int, expected);
    // Only the dialog's size is set; this test never shows it.
    QDialog dialog;
    dialog.resize(size);
    QCOMPARE(FitScaleToMonitor(&dialog, dpi), expected);
  }

  void dialogScaledAndCentred() {
    QDialog dialog;
    dialog.setFont(DesignFont(true));
    dialog.resize(600, 420);
    auto *ok = Place<QPushButton>(&dialog, "ButtonOk", {500, 380, 75, 25});
    // ScaleForm returns the DPI it actually used, here 192 cut to 153 as in fitScaleToMonitor;
    // sizes are MulDiv(n, 153, 96): 600 -> 956, 420 -> 669, 500 -> 797, 380 -> 606, 75 -> 119.5 ->
    // 120, 25 -> 40, font 11 -> 18.
    QCOMPARE(ScaleForm(&dialog, 192), 153);
    QCOMPARE(dialog.size(), QSize(956, 669));
    QCOMPARE(ok->geometry(), QRect(797, 606, 120, 40));
    const QRect monitor = MonitorUnderPointer()->geometry();
    QCOMPARE(monitor.size(), QSize(1280, 720));
    // Centred on the monitor under the pointer with integer halves: (1280 - 956) / 2 = 162 and
    // (720 - 669) / 2 = 25.
    QCOMPARE(dialog.pos(), monitor.topLeft() + QPoint((1280 - 956) / 2, (720 - 669) / 2));
    QCOMPARE(dialog.font().pixelSize(), 18);
  }

  void dialogAt96Untouched() {
    QDialog dialog;
    dialog.setFont(DesignFont(true));
    dialog.setGeometry(10, 20, 300, 200);
    auto *edit = Place<QLineEdit>(&dialog, "Edit", {8, 8, 100, 21});
    edit->setFont(DesignFont(false));
    // The image list is owned by the dialog through its parent.
    auto *bar = MakeToolBar(&dialog, "ToolBarA", {8, 40}, 200, new TImageList(24, 24, &dialog));
    // At 96 DPI nothing is resized or moved and the tool bar is not wrapped in a PanelFor holder.
    QCOMPARE(ScaleForm(&dialog, 96), 96);
    QCOMPARE(dialog.geometry(), QRect(10, 20, 300, 200));
    QCOMPARE(edit->geometry(), QRect(8, 8, 100, 21));
    QCOMPARE(bar->parentWidget(), &dialog);
    QVERIFY(!dialog.findChild<QFrame *>(QStringLiteral("PanelForToolBarA")));
  }

  // Edit and combo boxes take the dialog's scaled font without bold; spin
  // edits and memos keep and scale their own.
  void editBoxesNeverBold() {
    QDialog dialog;
    dialog.setFont(DesignFont(true));
    dialog.resize(400, 300);
    auto *group = Place<QGroupBox>(&dialog, "GroupBox1", {8, 8, 380, 200});
    auto *edit = Place<QLineEdit>(group, "Edit1", {8, 20, 200, 21});
    edit->setFont(DesignFont(false));
    auto *combo = Place<QComboBox>(group, "ComboBox1", {8, 50, 200, 21});
    auto *spin = Place<QSpinBox>(group, "SpinEdit1", {8, 80, 60, 22});
    spin->setFont(DesignFont(false));
    auto *memo = Place<QPlainTextEdit>(group, "Memo1", {8, 110, 200, 60});
    QFont memoFont = DesignFont(false);
    memoFont.setItalic(true);
    memo->setFont(memoFont);
    auto *topEdit = Place<QLineEdit>(&dialog, "Edit2", {8, 220, 200, 21});
    // A box with a style sheet of its own does not inherit fonts.
    auto *styled = Place<QLineEdit>(group, "Edit3", {220, 20, 150, 21});
    styled->setFont(DesignFont(false));
    styled->setStyleSheet(QStringLiteral("lineedit-password-character: 9679"));

    // 192 fits this 400 x 300 dialog, so every value doubles: font 11 -> 22 and Edit1's 8, 20,
    // 200, 21 -> 16, 40, 400, 42.
    QCOMPARE(ScaleForm(&dialog, 192), 192);
    // Each box ends with an explicitly set, non-bold 22-pixel font in the dialog's family, whether
    // it had its own font (Edit1, Edit3), none (ComboBox1) or sits straight on the dialog (Edit2).
    for (QWidget *box : {static_cast<QWidget *>(edit), static_cast<QWidget *>(combo),
                         static_cast<QWidget *>(topEdit), static_cast<QWidget *>(styled)}) {
      QCOMPARE(box->font().pixelSize(), 22);
      QVERIFY2(!box->font().bold(), qPrintable(box->objectName()));
      QCOMPARE(box->font().family(), dialog.font().family());
      QVERIFY(box->testAttribute(Qt::WA_SetFont));
    }
    QVERIFY(dialog.font().bold());
    QCOMPARE(dialog.font().pixelSize(), 22);
    // Spin edits and memos keep their own attributes: the spin stays non-bold, the memo stays
    // italic.
    QCOMPARE(spin->font().pixelSize(), 22);
    QVERIFY(!spin->font().bold());
    QCOMPARE(memo->font().pixelSize(), 22);
    QVERIFY(memo->font().italic());
    QCOMPARE(edit->geometry(), QRect(16, 40, 400, 42));
  }

  // Two tool bars sharing one image list: the list is resized once, each bar
  // sits in its own holder panel that fits it.
  void toolBarsInDialog() {
    QDialog dialog;
    dialog.setFont(DesignFont(false));
    dialog.resize(500, 300);
    auto *images = new TImageList(24, 24, &dialog);
    auto *hot = new TImageList(16, 16, &dialog);
    images->Add(QImage());
    auto *group = Place<QGroupBox>(&dialog, "GroupBox1", {8, 8, 480, 200});
    auto *barA = MakeToolBar(&dialog, "ToolBarA", {8, 220}, 300, images);
    auto *barB = MakeToolBar(group, "ToolBarB", {8, 20}, 300, images);
    // ToolBarB also gets the 16-pixel hot list; MakeToolBar already gave both bars the shared
    // list.
    SetToolBarImages(barB, images, hot);
    // The spy starts after setup, so it counts only Changed signals sent during ScaleForm; a count
    // of one means the shared list is resized once, not once per bar.
    QSignalSpy resized(images, &TImageList::Changed);

    QCOMPARE(ScaleForm(&dialog, 144), 144);
    QCOMPARE(resized.count(), 1);
    // At 144 DPI 24 -> 36 and the hot list 16 -> 24; the list's Tag reads 1 afterwards, as does
    // each bar's ToolBarTag.
    QCOMPARE(images->Size(), QSize(36, 36));
    QCOMPARE(images->Tag, 1);
    QCOMPARE(hot->Size(), QSize(24, 24));
    for (QToolBar *bar : {barA, barB}) {
      // Each bar now sits at (0, 0) in a QFrame named PanelFor plus its own name, two pixels
      // larger than the bar in each direction.
      auto *panel = qobject_cast<QFrame *>(bar->parentWidget());
      QVERIFY(panel);
      QCOMPARE(panel->objectName(), QStringLiteral("PanelFor") + bar->objectName());
      QCOMPARE(bar->pos(), QPoint(0, 0));
      QCOMPARE(panel->size(), bar->size() + QSize(2, 2));
      QCOMPARE(ToolBarTag(bar), 1);
      QCOMPARE(bar->iconSize(), QSize(36, 36));
      QCOMPARE(bar->font().pixelSize(), 17); // 11 at 150 %, scaled once
    }
    QCOMPARE(barA->parentWidget()->parentWidget(), &dialog);
    // The holder takes the bar's old place, scaled: (8, 220) * 1.5 = (12, 330); ToolBarB's holder
    // stays inside the group box.
    QCOMPARE(barA->parentWidget()->pos(), QPoint(12, 330));
    QCOMPARE(barB->parentWidget()->parentWidget(), group);
  }

  // A failure while fitting a holder must come out of ScaleForm as a TError naming the bar and its
  // panel, after the form has already been scaled.
  void toolBarThatCannotFit() {
    // Fails to size itself once it is wider than its design.
    class TBadToolBar : public QToolBar {
    public:
      using QToolBar::QToolBar;
      // Throws only when wider than 300; the design width is 250, so it fails once scaled to 500.
      QSize sizeHint() const override {
        if (width() > 300)
          throw std::runtime_error("no room");
        return QToolBar::sizeHint();
      }
    };
    QDialog dialog;
    dialog.resize(500, 300);
    auto *bar = Place<TBadToolBar>(&dialog, "ToolBarBad", {8, 8, 250, 30});
    auto *edit = Place<QLineEdit>(&dialog, "Edit", {8, 60, 100, 21});
    try {
      ScaleForm(&dialog, 192);
      // Reaching this line means ScaleForm returned without reporting the failure.
      QFAIL("no error");
    } catch (const TError &error) {
      QCOMPARE(error.Message(), QStringLiteral("Error: ToolBarBad -> PanelForToolBarBad"));
    }
    // Scaled already when the error came; not yet centred.
    QCOMPARE(dialog.size(), QSize(1000, 600));
    // Sizes already doubled: 500 x 300 -> 1000 x 600 and the edit 8, 60, 100, 21 -> 16, 120, 200,
    // 42; the bar was already moved into its holder.
    QCOMPARE(edit->geometry(), QRect(16, 120, 200, 42));
    QCOMPARE(bar->parentWidget()->objectName(), QStringLiteral("PanelForToolBarBad"));
  }
};

// The fake screens must exist before QApplication, because the platform plugin reads
// QT_QPA_PLATFORM and its config file when the application starts.
int main(int argc, char **argv) {
  // Two monitors: the first at 125 %, the second (under the pointer) 1280 x 720.
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly))
    return 1;
  // Screen one, at 120 logical DPI, is what automatic scaling picks; screen two, to its right from
  // x 1920, is 1280 x 720 at 96.
  file.write(R"({"screens":[
    {"name":"First","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":120,"logicalBaseDpi":96,"dpr":1},
    {"name":"Second","x":1920,"y":0,"width":1280,"height":720,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  // Called before QApplication is constructed.
  DeclareDpiAware();
  QApplication app(argc, argv);
  // Puts the pointer in the middle of the second screen, so MonitorUnderPointer returns it.
  QCursor::setPos(1920 + 640, 360);
  TTestScaling test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_scaling.moc"
