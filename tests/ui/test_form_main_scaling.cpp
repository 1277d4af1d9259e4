// The real main window scaled at 100 %, 125 %, 150 % and 200 %, with its
// pictures: the lists' gaps, the button pictures and a layout that stays put
// when the window is shown.
#include "alerts/FreeImageLoader.h"
#include "alerts/SoundLogic.h"
#include "support/Controls.h"
#include "support/RecordingTrayArea.h"
#include "support/SilentServices.h"
#include "support/TempHome.h"
#include "ui/DPIFunctions.h"
#include "ui/FormMain.h"
#include "ui/SettingsGroup.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

class TNoShell : public TShellOpener {
public:
  bool Open(const QString &) override { return true; }
};

} // namespace

class TestFormMainScaling : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { QVERIFY(LoadFreeImageLibrary()); }

  // One row per scale: the DPI, the tool-bar picture edge (24 at 96 DPI) and the gaps 4, 10, 14
  // and 16 scaled by DPI / 96 and rounded half up. At 125 % that is 10 × 120 / 96 = 12.5, which
  // gives 13, and 14 × 1.25 = 17.5, which gives 18.
  void scaled_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("gap4");
    QTest::addColumn<int>("gap10");
    QTest::addColumn<int>("gap14");
    QTest::addColumn<int>("gap16");
    QTest::newRow("100 %") << 96 << 24 << 4 << 10 << 14 << 16;
    QTest::newRow("125 %") << 120 << 30 << 5 << 13 << 18 << 20;
    QTest::newRow("150 %") << 144 << 36 << 6 << 15 << 21 << 24;
    QTest::newRow("200 %") << 192 << 48 << 8 << 20 << 28 << 32;
  }
  // Builds the real form at the row's DPI with silent services, then checks the picture lists, the
  // tray pictures, widths and font, then the list geometry, and finally that showing the window
  // leaves that geometry alone.
  void scaled() {
    QFETCH(int, dpi);
    QFETCH(int, icon);
    QFETCH(int, gap4);
    QFETCH(int, gap10);
    QFETCH(int, gap14);
    QFETCH(int, gap16);
    TTempHome home;
    TRecordingTrayArea tray;
    TSilentEngine engine;
    TSoundLogic sound(engine, QCoreApplication::applicationDirPath());
    TNoLogon logon;
    TNoMailto mailto;
    TNoShell shell;
    // The DPI is the seventh field of the construction record, so the form scales from it and not
    // from the test screen.
    TFormMain form({tray, sound, logon, mailto, shell, QStringLiteral("/usr/bin/vandrel"), dpi,
                    QStringLiteral("https://help.example.org/")});
    form.FormCreate();

    // The button picture list holds four square pictures at the row's icon edge.
    QCOMPARE(form.ButtonImages().Size(), QSize(icon, icon));
    QCOMPARE(form.ButtonImages().Count(), 4);
    QCOMPARE(Control<QToolButton>(form, "ToolButtonAddNewSearchItem").iconSize(),
             QSize(icon, icon));
    // The rows' picture grows with the tool bars' (16 at 96 DPI).
    const int row = MulDiv(16, dpi, 96);
    // At 120 DPI, row is 16 × 120 / 96 = 20.
    QCOMPARE(form.ItemImages().Size(), QSize(row, row));
    QCOMPARE(Control<QTreeWidget>(form, "ListViewAccounts").iconSize(), QSize(row, row));
    QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsGlobal").iconSize(), QSize(row, row));
    QVERIFY(!Control<QToolButton>(form, "ToolButton11").icon().isNull());
    // Both tray pictures at every size a panel asks for, whatever the scale.
    QCOMPARE(form.TrayLogic().TrayIconDefault.availableSizes().size(), 13);
    QCOMPARE(form.TrayLogic().TrayIconNotification1.availableSizes().size(), 13);
    // Button2 lines up with GroupBox5 in x and width. The group is 345 wide at 96 DPI, so 345 ×
    // 120 / 96 = 431.25 gives 431 at 125 %.
    QCOMPARE(Control<QPushButton>(form, "Button2").x(),
             Control<TSettingsGroup>(form, "GroupBox5").x());
    QCOMPARE(Control<QPushButton>(form, "Button2").width(),
             Control<TSettingsGroup>(form, "GroupBox5").width());
    QCOMPARE(Control<TSettingsGroup>(form, "GroupBox5").width(), MulDiv(345, dpi, 96));
    // The font pixel size scales from 11: 13.75 rounds to 14 at 120 DPI.
    QCOMPARE(form.font().pixelSize(), MulDiv(11, dpi, 96));

    // Geometries are read before the window is shown, as the values the scaling produced.
    const QRect bar1 = Control<QWidget>(form, "ToolBar1").geometry();
    const QRect accounts = Control<QTreeWidget>(form, "ListViewAccounts").geometry();
    // The buttons are as wide as their captions and stay inside their bar.
    QVERIFY(Control<QToolButton>(form, "ToolButtonEditAccountItem").geometry().right() <
            bar1.width());
    // Gaps are checked only when scaled. The accounts list sits gap4 below ToolBar1 and ends gap10
    // above the notifications tab widget.
    if (dpi != 96) {
      QCOMPARE(accounts.y(), bar1.y() + bar1.height() + gap4);
      QCOMPARE(accounts.height(), Control<QTabWidget>(form, "PageControlNotifications").y() -
                                      bar1.y() - bar1.height() - gap10);
      const QRect bar2 = Control<QWidget>(form, "ToolBar2").geometry();
      const QRect global = Control<QTreeWidget>(form, "ListViewNotificationsGlobal").geometry();
      QCOMPARE(global.y(), bar2.y() + bar2.height() + gap4);
      // The page list is gap16 narrower than TabSheet1 and ends gap14 above the sheet's bottom.
      QCOMPARE(global.width(), Control<QWidget>(form, "TabSheet1").width() - gap16);
      QCOMPARE(global.height(),
               Control<QWidget>(form, "TabSheet1").height() - bar2.y() - bar2.height() - gap14);
      // The per-account list takes exactly the global list's rectangle.
      QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsAccount").geometry(), global);
    }

    // Shown, the anchored layout keeps what the scaling made.
    const QRect groupBox5 = Control<TSettingsGroup>(form, "GroupBox5").geometry();
    const QRect global = Control<QTreeWidget>(form, "ListViewNotificationsGlobal").geometry();
    // The window is shown and exposed before the captured rectangles are compared again.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(Control<QTreeWidget>(form, "ListViewAccounts").geometry(), accounts);
    QCOMPARE(Control<TSettingsGroup>(form, "GroupBox5").geometry(), groupBox5);
    // Unscaled, the page lists follow the page as it is laid out.
    if (dpi != 96)
      QCOMPARE(Control<QTreeWidget>(form, "ListViewNotificationsGlobal").geometry(), global);
    // Hidden so the form is not left visible when it goes out of scope.
    form.hide();
  }
};

QTEST_MAIN(TestFormMainScaling)
#include "test_form_main_scaling.moc"
