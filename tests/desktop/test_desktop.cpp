// The tray program on a real X display (Xvfb) with a real tray host (trayer),
// driven with xdotool and read back with xwininfo: the icon docks, its menu
// opens on a right click and "Quit" ends the program; the window shows at a
// plain start, its close box only hides it, and a second start shows it again.

#include "support/TempHome.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <optional>
#include <signal.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

namespace {

// Generous: the test machine may be busy. Only a failure waits this long.
constexpr int WaitMs = 30000;
// One xdotool or xwininfo call; a stalled one is ended, not waited on.
constexpr int ToolMs = 10000;

// Every child ends with the test, even when the test itself is killed.
void EndWithParent(QProcess &process) {
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// QTRY_* counts polls, not time, and each poll here runs several programs:
// under load that stretches a 30 s wait to minutes. This wait is bounded by
// the clock.
template <typename TPredicate> bool WaitFor(TPredicate predicate, int ms = WaitMs) {
  return QTest::qWaitFor(predicate, ms);
}

struct TWindow {
  quint32 Id = 0;
  QRect Geometry; // absolute
  bool Mapped = false;
  quint32 Parent = 0;
};

} // namespace

class TestDesktop : public QObject {
  Q_OBJECT

  QProcess FXvfb;
  QProcess FTrayer;
  QString FDisplay;
  std::unique_ptr<TTempHome> FHome;
  quint32 FRoot = 0;

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No session bus: the icon goes to the X11 tray, not to a D-Bus host.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=/nonexistent"));
    return env;
  }

  QString Run(const QString &program, const QStringList &arguments) const {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice()); // e.g. a window gone meanwhile
    EndWithParent(process);
    process.start(program, arguments);
    if (!process.waitForFinished(ToolMs)) {
      process.kill();
      process.waitForFinished(ToolMs);
      return QString();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
  }

  std::optional<TWindow> Window(quint32 id) const {
    const QString info = Run(QStringLiteral("xwininfo"), {"-id", QString::number(id), "-children"});
    const QString geometry = Run(QStringLiteral("xwininfo"), {"-id", QString::number(id)});
    const auto number = [&](const QString &text, const QString &key) {
      const QRegularExpressionMatch m =
          QRegularExpression(QRegularExpression::escape(key) + QStringLiteral(":\\s+(\\S+)"))
              .match(text);
      return m.hasMatch() ? m.captured(1) : QString();
    };
    if (geometry.isEmpty())
      return std::nullopt;
    TWindow window;
    window.Id = id;
    window.Geometry = QRect(number(geometry, "Absolute upper-left X").toInt(),
                            number(geometry, "Absolute upper-left Y").toInt(),
                            number(geometry, "Width").toInt(), number(geometry, "Height").toInt());
    window.Mapped = number(geometry, "Map State") == QStringLiteral("IsViewable");
    window.Parent = number(info, "Parent window id").toUInt(nullptr, 16);
    return window;
  }

  // The windows of the program (WM_CLASS "Vandrel").
  QList<TWindow> ProgramWindows() const {
    QList<TWindow> windows;
    const QString ids = Run(QStringLiteral("xdotool"), {"search", "--class", "^Vandrel$"});
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      if (const auto window = Window(id.toUInt()))
        windows << *window;
    return windows;
  }

  // The icon: a window of the program that the tray host took in.
  std::optional<TWindow> DockedIcon() const {
    for (const TWindow &window : ProgramWindows())
      if (window.Mapped && window.Parent != FRoot && window.Geometry.width() < 100)
        return window;
    return std::nullopt;
  }

  std::optional<TWindow> MainWindow() const {
    for (const TWindow &window : ProgramWindows())
      if (window.Parent == FRoot && window.Geometry.width() >= 1000)
        return window;
    return std::nullopt;
  }

  bool MainWindowShown() const {
    const auto window = MainWindow();
    return window && window->Mapped;
  }

  std::unique_ptr<QProcess> StartProgram(const QStringList &arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithParent(*process);
    process->start(QStringLiteral(VANDREL_TRAY_BINARY), arguments);
    return process;
  }

  static void Stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
      return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }

  // What a window manager's close box does: WM_DELETE_WINDOW.
  bool SendDeleteWindow(quint32 window) const {
    xcb_connection_t *connection = xcb_connect(qPrintable(FDisplay), nullptr);
    if (xcb_connection_has_error(connection)) {
      xcb_disconnect(connection);
      return false;
    }
    const auto atom = [connection](const char *name) {
      xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
          connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
      const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
      free(reply);
      return result;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
    xcb_disconnect(connection);
    return true;
  }

private slots:
  void initTestCase() {
    // Xvfb picks a free display number itself and writes it to stdout.
    FXvfb.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(FXvfb);
    FXvfb.start(QStringLiteral("Xvfb"),
                {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    QVERIFY2(FXvfb.waitForStarted(), "Xvfb did not start");
    QVERIFY(WaitFor([&] { return FXvfb.canReadLine() || FXvfb.state() == QProcess::NotRunning; }));
    const QString number = QString::fromLatin1(FXvfb.readLine()).trimmed();
    QVERIFY2(!number.isEmpty(), "Xvfb gave no display number");
    FDisplay = QLatin1Char(':') + number;
    FRoot = Run(QStringLiteral("xwininfo"), {"-root"})
                .section(QStringLiteral("Window id: "), 1)
                .section(QLatin1Char(' '), 0, 0)
                .toUInt(nullptr, 16);
    QVERIFY(FRoot != 0);

    // Output nobody reads must not fill a pipe and stall the tray host.
    FTrayer.setStandardOutputFile(QProcess::nullDevice());
    FTrayer.setStandardErrorFile(QProcess::nullDevice());
    FTrayer.setProcessEnvironment(Environment());
    EndWithParent(FTrayer);
    FTrayer.start(QStringLiteral("trayer"), {"--SetDockType", "true", "--edge", "bottom"});
    QVERIFY2(FTrayer.waitForStarted(), "trayer did not start");
    QVERIFY2(WaitFor([&] {
               return !Run(QStringLiteral("xdotool"), {"search", "--class", "^trayer$"}).isEmpty();
             }),
             "trayer made no window");
  }

  void init() { FHome = std::make_unique<TTempHome>(); }
  void cleanup() { FHome.reset(); }

  void cleanupTestCase() {
    Stop(FTrayer);
    Stop(FXvfb);
  }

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
                 if (window.Mapped && window.Parent == FRoot && window.Geometry.width() < 1000 &&
                     window.Geometry.height() > 40)
                   menu = window;
               return menu.has_value();
             }),
             "no menu opened");
    // The last entry is "Quit": Up from no entry reaches it.
    Run(QStringLiteral("xdotool"), {"key", "Up", "Return"});
    QVERIFY(program->waitForFinished(WaitMs));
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
    QVERIFY(SendDeleteWindow(main->Id));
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
    QVERIFY(second->waitForFinished(WaitMs));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY2(WaitFor([&] { return MainWindowShown(); }), "the first did not show its window");
    QVERIFY(program->state() == QProcess::Running);
    Stop(*program);
  }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
