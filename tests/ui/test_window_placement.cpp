// Where the main window goes: the placement rule over screen layouts, and the
// real window (offscreen, a 1366 x 768 screen at 120 DPI) restored from saved
// settings that do not fit it.

#include "alerts/SoundLogic.h"
#include "core/IniFile.h"
#include "core/SettingsFolder.h"
#include "support/Controls.h"
#include "support/RecordingTrayArea.h"
#include "support/SilentServices.h"
#include "support/TempHome.h"
#include "ui/FormMain.h"
#include "ui/Prompts.h"
#include "ui/WindowPlacement.h"

#include <QPushButton>
#include <QScreen>
#include <QtTest>
#include <algorithm>

namespace {

class TNoShell : public TShellOpener {
public:
  bool Open(const QString &) override { return false; }
};

class TSilentPrompts : public TPrompts {
public:
  QStringList Texts;
  TModalResult MessageDlg(const QString &text, TMsgDlgType, int) override {
    Texts << text;
    return mrOK;
  }
  std::optional<QString> OpenFileName(QWidget *, const QString &, const QString &,
                                      const QString &) override {
    return std::nullopt;
  }
};

} // namespace

class TestWindowPlacement : public QObject {
  Q_OBJECT

private slots:
  // Cases with worked results. A window outside every screen, or with its caption above one, is
  // centred: (1920 − 800) / 2 = 560 and (1040 − 600) / 2 = 220. One partly off is pushed back:
  // 1920 − 800 = 1120. An oversized one is clamped to the screen. Under a top panel, the height is
  // clamped to 770 at y 30, and x becomes (1280 − 1200) / 2 = 40.
  void fit_data() {
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QRect>("placed");
    const QRect full(0, 0, 1920, 1040);
    const QRect second(1920, 0, 1280, 1024);
    QTest::newRow("fits") << QList<QRect>{full} << QRect(100, 100, 800, 600)
                          << QRect(100, 100, 800, 600);
    QTest::newRow("wider than the screen")
        << QList<QRect>{QRect(0, 0, 1366, 738)} << QRect(0, 0, 1409, 620) << QRect(0, 0, 1366, 620);
    QTest::newRow("on a screen now gone")
        << QList<QRect>{full} << QRect(2000, 100, 800, 600) << QRect(560, 220, 800, 600);
    QTest::newRow("on the second screen")
        << QList<QRect>{full, second} << QRect(2000, 100, 800, 600) << QRect(2000, 100, 800, 600);
    QTest::newRow("caption above the screen")
        << QList<QRect>{full} << QRect(100, -50, 800, 600) << QRect(560, 220, 800, 600);
    QTest::newRow("partly off, caption in reach")
        << QList<QRect>{full} << QRect(1800, 100, 800, 600) << QRect(1120, 100, 800, 600);
    QTest::newRow("too large and gone")
        << QList<QRect>{full, second} << QRect(-3000, 0, 2500, 1500) << QRect(0, 0, 1920, 1040);
    QTest::newRow("panel on top") << QList<QRect>{QRect(0, 30, 1280, 770)}
                                  << QRect(10, 0, 1200, 900) << QRect(40, 30, 1200, 770);
  }
  void fit() {
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, saved);
    const TWindowPlace place = FitWindowRect(saved, screens);
    // Beyond the exact frame, the result must lie wholly on one of the given screens.
    QTEST(place.Frame, "placed");
    QVERIFY(std::any_of(screens.cbegin(), screens.cend(),
                        [&](const QRect &screen) { return screen.contains(place.Frame); }));
  }

  // Saved at 96 DPI on a larger screen, restored at 120 DPI on a laptop.
  void mainWindowFitsTheScreen_data() {
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<bool>("centred");
    // 1399 is wider than the 1366-pixel screen.
    QTest::newRow("too large") << QRect(0, 0, 1399, 560) << false;
    // It starts at 1500,900, beyond the screen's right and bottom edges.
    QTest::newRow("off screen") << QRect(1500, 900, 1119, 442) << true;
  }
  void mainWindowFitsTheScreen() {
    QFETCH(QRect, saved);
    TTempHome home;
    {
      TIniFile ini(GetSettingsFileName());
      ini.WriteInteger("Window", "X", saved.x());
      ini.WriteInteger("Window", "Y", saved.y());
      ini.WriteInteger("Window", "Width", saved.width());
      ini.WriteInteger("Window", "Height", saved.height());
      // Turns the splash screen off for this start.
      ini.WriteBool("Window", "No splash screen", true);
    }
    TRecordingTrayArea tray;
    TSilentEngine engine;
    TSoundLogic sound(engine, QString());
    TNoLogon logon;
    TNoMailto mailto;
    TNoShell shell;
    TSilentPrompts prompts;
    // Prompts are installed before the form is built and removed once it is shown, and no message
    // may have appeared.
    SetPrompts(&prompts);
    TFormMain form({tray, sound, logon, mailto, shell, QString(), 120, QString()});
    form.FormCreate();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    SetPrompts(nullptr);
    QCOMPARE(prompts.Texts, QStringList());

    // The offscreen primary screen must offer exactly 1366 × 768.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(available.size(), QSize(1366, 768));
    // On failure, the message gives the frame as x,y widthxheight.
    QVERIFY2(available.contains(form.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(form.frameGeometry().x())
                            .arg(form.frameGeometry().y())
                            .arg(form.frameGeometry().width())
                            .arg(form.frameGeometry().height())));
    // The minimum size must not exceed the screen, or the window could not fit.
    QVERIFY(form.minimumWidth() <= available.width());
    QVERIFY(form.minimumHeight() <= available.height());
    QFETCH(bool, centred);
    // Within one pixel, since the centre of an even-width rectangle falls between pixels.
    if (centred)
      QVERIFY(qAbs(form.frameGeometry().center().x() - available.center().x()) <= 1);
    // Close and Exit stay inside the window.
    for (QWidget *button : {static_cast<QWidget *>(&Control<QPushButton>(form, "ButtonClose")),
                            static_cast<QWidget *>(&Control<QPushButton>(form, "Button1"))})
      QVERIFY(form.rect().contains(QRect(button->mapTo(&form, QPoint()), button->size())));
  }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
