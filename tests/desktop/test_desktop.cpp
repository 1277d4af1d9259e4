// The tray program on a real X display (Xvfb) with a real tray host (trayer),
// driven with xdotool and read back with xwininfo: the icon docks, its menu
// opens on a right click and "Quit" ends the program; the window shows at a
// plain start, its close box only hides it, and a second start shows it again.

#include "DesktopSession.h"
#include "support/TempHome.h"

class TestDesktop : public QObject {
  Q_OBJECT

  TDesktopSession FDesktop;
  std::unique_ptr<TTempHome> FHome;

  QString Run(const QString &program, const QStringList &arguments) const {
    return FDesktop.Run(program, arguments);
  }
  std::optional<TWindow> DockedIcon() const { return FDesktop.DockedIcon(); }
  std::optional<TWindow> MainWindow() const { return FDesktop.MainWindow(); }
  bool MainWindowShown() const { return FDesktop.MainWindowShown(); }
  QList<TWindow> ProgramWindows() const { return FDesktop.ProgramWindows(); }
  std::unique_ptr<QProcess> StartProgram(const QStringList &arguments) {
    return FDesktop.StartProgram(QStringLiteral(VANDREL_TRAY_BINARY), arguments,
                                 FDesktop.Environment());
  }
  static void Stop(QProcess &process) { TDesktopSession::Stop(process); }

private slots:
  void initTestCase() {
    QVERIFY2(FDesktop.StartDisplay(), "Xvfb did not start");
    QVERIFY2(FDesktop.StartTrayer(), "trayer made no window");
  }

  void init() { FHome = std::make_unique<TTempHome>(); }
  void cleanup() { FHome.reset(); }

  void minimizedStartDocksAndQuits() {
    auto program = StartProgram({QStringLiteral("-startminimized")});
    QVERIFY(program->waitForStarted());
    QVERIFY2(WaitFor([&] { return DockedIcon().has_value(); }), "the icon did not dock");
    QVERIFY(!MainWindowShown());
    const TWindow icon = *DockedIcon();

    const QPoint at = icon.Geometry.center();
    Run(QStringLiteral("xdotool"),
        {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
    // The tray menu: a new top-level window of the program near the pointer.
    std::optional<TWindow> menu;
    QVERIFY2(WaitFor([&] {
               for (const TWindow &window : ProgramWindows())
                 if (window.Mapped && window.Parent == FDesktop.Root() &&
                     window.Geometry.width() < 1000 && window.Geometry.height() > 40)
                   menu = window;
               return menu.has_value();
             }),
             "no menu opened");
    // The last entry is "Quit": Up from no entry reaches it.
    Run(QStringLiteral("xdotool"), {"key", "Up", "Return"});
    QVERIFY(program->waitForFinished(DesktopWaitMs));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QVERIFY(!DockedIcon().has_value());
  }

  void closeBoxHides() {
    auto program = StartProgram({});
    QVERIFY(program->waitForStarted());
    QVERIFY2(WaitFor([&] { return MainWindowShown(); }), "the window did not show");
    QVERIFY2(WaitFor([&] { return DockedIcon().has_value(); }), "the icon did not dock");

    const std::optional<TWindow> main = MainWindow();
    QVERIFY(main);
    QVERIFY(FDesktop.SendDeleteWindow(main->Id));
    const bool hidden = WaitFor([&] { return !MainWindowShown(); });
    if (!hidden)
      qWarning() << "close sent to" << main->Id;
    if (!hidden)
      for (const TWindow &window : ProgramWindows())
        qWarning() << window.Id << window.Geometry << window.Mapped
                   << Run(QStringLiteral("xdotool"), {"getwindowname", QString::number(window.Id)});
    QVERIFY2(hidden, "the close box did not hide the window");
    QVERIFY(program->state() == QProcess::Running);
    QVERIFY(DockedIcon().has_value());
    QVERIFY(QFile::exists(FHome->SettingsFolder() + QStringLiteral("vandrel.ini"))); // saved

    // A second start hands over: the first shows its window, the second ends.
    auto second = StartProgram({});
    QVERIFY(second->waitForFinished(DesktopWaitMs));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(WaitFor([&] { return MainWindowShown(); }), "the first did not show its window");
    QVERIFY(program->state() == QProcess::Running);
    Stop(*program);
  }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
