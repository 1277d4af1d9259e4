// The parts of the main window on their own. The tool bar over a list: its
// buttons wrap onto rows when the room is short, the list gives up exactly
// that height, and the commands arrive. The settings group: what it shows is
// what it stores.
#include "core/ProgramSettings.h"
#include "support/Controls.h"
#include "ui/FlowLayout.h"
#include "ui/ItemListPanel.h"
#include "ui/SettingsGroup.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The bar is 30 high from y 10 to 39. The list starts at y 46, 6 pixels below it, and its bottom
// row is 46 + 120 − 1 = 165.
const QRect BarRect(8, 10, 700, 30), ListRect(8, 46, 700, 120);

// Fixture: an 800 × 200 parent holding a panel with four buttons, where only the fourth, "Edit",
// carries the gap flag.
struct TPanel {
  QWidget Parent;
  TItemListPanel *Panel;
  explicit TPanel(bool gap) {
    Parent.resize(800, 200);
    Panel = new TItemListPanel(
        &Parent, QStringLiteral("Bar"),
        {{QStringLiteral("Add"), QStringLiteral(" Add new item ")},
         {QStringLiteral("Delete"), QStringLiteral(" Delete item ")},
         {QStringLiteral("Clear"), QStringLiteral(" Delete all items ")},
         {QStringLiteral("Edit"), QStringLiteral(" Edit item's settings "), gap}},
        QStringLiteral("List"), {QStringLiteral("Name")}, {100});
    // Fixed starting rectangles, so the movement made by Fit can be measured against them.
    Panel->Bar()->setGeometry(BarRect);
    Panel->List()->setGeometry(ListRect);
    Parent.show();
  }
  // A button's size-hint width is its full caption width, the width it must keep after wrapping.
  int Width(int button) const { return Panel->Button(button)->sizeHint().width(); }
};

} // namespace

class TestWindowParts : public QObject {
  Q_OBJECT

private slots:
  // room 0 makes the bar exactly the width of all buttons in one row, −1 makes it a pixel short
  // (two rows), and 1 makes it only as wide as the widest button, so each button needs its own row
  // (four).
  void wraps_data() {
    QTest::addColumn<bool>("gap");
    QTest::addColumn<int>("room"); // 0: all buttons side by side; <0: that much less
    QTest::addColumn<int>("rows");
    QTest::newRow("room for all") << false << 0 << 1;
    QTest::newRow("one pixel short") << false << -1 << 2;
    QTest::newRow("gap, room for all") << true << 0 << 1;
    QTest::newRow("gap, one pixel short") << true << -1 << 2;
    QTest::newRow("room for the widest only") << true << 1 << 4;
  }
  void wraps() {
    QFETCH(bool, gap);
    QFETCH(int, room);
    QFETCH(int, rows);
    TPanel panel(gap);
    // The width the layout wants for every button side by side, the gap included when set.
    int all = panel.Panel->Bar()->layout()->sizeHint().width();
    int widest = 0;
    for (int i = 0; i < 4; ++i)
      widest = std::max(widest, panel.Width(i));
    // For example, all = 400 with room −1 gives 399.
    const int width = room == 1 ? widest : all + room;
    panel.Panel->Fit(width);
    // Lets pending layout events run before the geometry is read.
    QApplication::processEvents();

    QCOMPARE(panel.Panel->BarRows(), rows);
    const QRect bar = panel.Panel->Bar()->geometry();
    QCOMPARE(bar.width(), width);
    const int rowHeight = panel.Panel->Button(0)->height();
    // The bar never shrinks below its original 30. Two rows of 26-pixel buttons make it 52.
    QCOMPARE(bar.height(), std::max(BarRect.height(), rows * rowHeight));
    for (int i = 0; i < 4; ++i) {
      const QRect button = panel.Panel->Button(i)->geometry();
      // Each button lies inside the bar's own rectangle, and no two buttons overlap.
      QVERIFY2(QRect(QPoint(), bar.size()).contains(button), qPrintable(QString::number(i)));
      QCOMPARE(button.width(), panel.Width(i)); // no caption cut
      for (int j = i + 1; j < 4; ++j)
        QVERIFY(!button.intersects(panel.Panel->Button(j)->geometry()));
    }
    // A row starts at the left edge, never with the gap.
    for (int i = 1; i < 4; ++i)
      if (panel.Panel->Button(i)->y() != panel.Panel->Button(i - 1)->y())
        QCOMPARE(panel.Panel->Button(i)->x(), 0);
    // The list keeps its bottom and gives up only the bar's extra height. With a 52-high bar it
    // loses 22, so its top moves from 46 to 68.
    const QRect list = panel.Panel->List()->geometry();
    QCOMPARE(list.bottom(), ListRect.bottom());
    QCOMPARE(list.top(), ListRect.top() + std::max(0, rows * rowHeight - BarRect.height()));
    QVERIFY(list.top() > bar.bottom());
  }

  // Clicked carries the button index in click order (Edit is 3, Delete is 1). A double-click on a
  // list row raises Activated once.
  void commands() {
    TPanel panel(true);
    QSignalSpy clicked(panel.Panel, &TItemListPanel::Clicked);
    QSignalSpy activated(panel.Panel, &TItemListPanel::Activated);
    QTest::mouseClick(panel.Panel->Button(3), Qt::LeftButton);
    QTest::mouseClick(panel.Panel->Button(1), Qt::LeftButton);
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(clicked[0][0].toInt(), 3);
    QCOMPARE(clicked[1][0].toInt(), 1);
    auto *row = new QTreeWidgetItem(panel.Panel->List(), {QStringLiteral("one")});
    // The tree's signal is emitted directly instead of simulating a mouse double-click.
    emit panel.Panel->List()->itemDoubleClicked(row, 0);
    QCOMPARE(activated.size(), 1);
  }

  void settingsGroup() {
    TSettingsGroup group(nullptr);
    QSignalSpy interval(&group, &TSettingsGroup::IntervalChanged);
    TProgramSettings shown;
    shown.ScanIntervalMinutes = 12;
    shown.ScanIntervalSeconds = 30;
    shown.NoSplash = true;
    shown.AlertOnlyNew = true;
    shown.AudioDeviceName = QStringLiteral("USB headset");
    group.ShowSettings(shown);
    // 12 minutes 30 seconds is 720000 + 30000 = 750000 ms.
    QCOMPARE(group.CheckInterval(), 12 * 60000 + 30 * 1000);
    // Showing these settings emits IntervalChanged twice.
    QCOMPARE(interval.size(), 2);
    TProgramSettings stored;
    group.StoreSettings(stored);
    QCOMPARE(stored.ScanIntervalMinutes, 12);
    QCOMPARE(stored.ScanIntervalSeconds, 30);
    QVERIFY(stored.NoSplash);
    QVERIFY(stored.AlertOnlyNew);
    // Not listed yet (that would start the audio engine): the saved name.
    QCOMPARE(stored.AudioDeviceName, QStringLiteral("USB headset"));
    // The widgets are changed directly, so the next store reads from them and not from the shown
    // settings.
    Control<QCheckBox>(group, "CheckBoxAlertOnlyNew").setChecked(false);
    Control<QSpinBox>(group, "SpinEditScanTimerSecs").setValue(0);
    group.StoreSettings(stored);
    QVERIFY(!stored.AlertOnlyNew);
    // With the seconds at 0, the interval falls to 12 × 60000 = 720000 ms.
    QCOMPARE(group.CheckInterval(), 12 * 60000);
  }
};

QTEST_MAIN(TestWindowParts)
#include "test_window_parts.moc"
