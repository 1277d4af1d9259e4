#pragma once

// A real X display for the desktop tests: Xvfb on a free display number,
// optionally a window manager (openbox), a tray host (trayer) and a session
// bus of the test's choosing; xdotool and xwininfo to drive and read it.

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <optional>
#include <signal.h>
#include <sys/prctl.h>
#include <xcb/xcb.h>

// Generous: the test machine may be busy. Only a failure waits this long.
constexpr int DesktopWaitMs = 30000;
// One xdotool or xwininfo call; a stalled one is ended, not waited on.
constexpr int DesktopToolMs = 10000;

// Every child ends with the test, even when the test itself is killed.
inline void EndWithParent(QProcess &process) {
  process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// QTRY_* counts polls, not time, and each poll here runs several programs:
// under load that stretches a 30 s wait to minutes. This wait is bounded by
// the clock.
template <typename TPredicate> bool WaitFor(TPredicate predicate, int ms = DesktopWaitMs) {
  return QTest::qWaitFor(predicate, ms);
}

struct TWindow {
  quint32 Id = 0;
  QRect Geometry; // absolute
  bool Mapped = false;
  quint32 Parent = 0;
};

class TDesktopSession {
public:
  TDesktopSession() = default;
  TDesktopSession(const TDesktopSession &) = delete;
  TDesktopSession &operator=(const TDesktopSession &) = delete;
  ~TDesktopSession() {
    Stop(FTrayer);
    Stop(FWindowManager);
    Stop(FXvfb);
  }

  // The session bus the programs see; none by default, so that the icon goes
  // to the X11 tray and no notification service is found.
  QString BusAddress = QStringLiteral("unix:path=/nonexistent");

  bool StartDisplay(const QString &size = QStringLiteral("1280x1024x24")) {
    // Xvfb picks a free display number itself and writes it to stdout.
    FXvfb.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(FXvfb);
    FXvfb.start(QStringLiteral("Xvfb"),
                {"-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp"});
    if (!FXvfb.waitForStarted() ||
        !WaitFor([&] { return FXvfb.canReadLine() || FXvfb.state() == QProcess::NotRunning; }))
      return false;
    const QString number = QString::fromLatin1(FXvfb.readLine()).trimmed();
    if (number.isEmpty())
      return false;
    FDisplay = QLatin1Char(':') + number;
    FRoot = Run(QStringLiteral("xwininfo"), {"-root"})
                .section(QStringLiteral("Window id: "), 1)
                .section(QLatin1Char(' '), 0, 0)
                .toUInt(nullptr, 16);
    return FRoot != 0;
  }

  bool StartWindowManager() {
    return StartHelper(FWindowManager, QStringLiteral("openbox"), {"--sm-disable"},
                       QStringLiteral("^openbox$"), true);
  }

  bool StartTrayer() {
    return StartHelper(FTrayer, QStringLiteral("trayer"),
                       {"--SetDockType", "true", "--edge", "bottom"}, QStringLiteral("^trayer$"),
                       false);
  }
  void StopTrayer() { Stop(FTrayer); }

  QString Display() const { return FDisplay; }
  quint32 Root() const { return FRoot; }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), BusAddress);
    return env;
  }

  QString Run(const QString &program, const QStringList &arguments) const {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice()); // e.g. a window gone meanwhile
    EndWithParent(process);
    process.start(program, arguments);
    if (!process.waitForFinished(DesktopToolMs)) {
      process.kill();
      process.waitForFinished(DesktopToolMs);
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

  // The tray menu: a top-level window of the program, smaller than its main
  // window and taller than the icon.
  std::optional<TWindow> TrayMenu() const {
    for (const TWindow &window : ProgramWindows())
      if (window.Mapped && window.Parent == FRoot && window.Geometry.width() < 1000 &&
          window.Geometry.height() > 40)
        return window;
    return std::nullopt;
  }

  // A right click on the docked icon; true once the menu is mapped. A busy
  // tray host may still be laying its icons out: the icon is waited for. A
  // click that lands while the previous menu is still closing is swallowed
  // by the toolkit: then it is clicked again.
  bool OpenTrayMenu() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::optional<TWindow> icon;
      if (!WaitFor([&] { return (icon = DockedIcon()).has_value(); }))
        return false;
      const QPoint at = icon->Geometry.center();
      Run(QStringLiteral("xdotool"),
          {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "3"});
      if (WaitFor([&] { return TrayMenu().has_value(); }, DesktopWaitMs / 3))
        return true;
    }
    return false;
  }

  // The icon: a small window of the program that the tray host took in.
  std::optional<TWindow> DockedIcon() const {
    for (const TWindow &window : ProgramWindows())
      if (window.Mapped && window.Parent != FRoot && window.Geometry.width() < 100 &&
          window.Geometry.height() < 100)
        return window;
    return std::nullopt;
  }

  std::optional<TWindow> MainWindow() const {
    for (const TWindow &window : ProgramWindows())
      if (window.Geometry.width() >= 1000)
        return window;
    return std::nullopt;
  }

  bool MainWindowShown() const {
    const auto window = MainWindow();
    return window && window->Mapped;
  }

  std::unique_ptr<QProcess> StartProgram(const QString &program, const QStringList &arguments,
                                         const QProcessEnvironment &env) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithParent(*process);
    process->start(program, arguments);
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

  // The whole screen; a null image when it cannot be read.
  QImage Grab() const {
    xcb_connection_t *connection = xcb_connect(qPrintable(FDisplay), nullptr);
    QImage image;
    if (!xcb_connection_has_error(connection)) {
      const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
      xcb_get_image_reply_t *reply = xcb_get_image_reply(
          connection,
          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                        screen->width_in_pixels, screen->height_in_pixels, ~0u),
          nullptr);
      // Xvfb's 24-bit screens come as 32 bits a pixel, blue first: Qt's RGB32.
      if (reply && reply->depth == 24)
        image = QImage(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                       QImage::Format_RGB32)
                    .copy();
      free(reply);
    }
    xcb_disconnect(connection);
    return image;
  }

  // The whole screen as a PNG, to be looked at.
  bool Screenshot(const QString &pngFile) const {
    const QImage image = Grab();
    return !image.isNull() && image.save(pngFile);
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
    // A round trip before the disconnect: a server that finds the socket
    // already closed when it gets round to reading it drops the client with
    // its unread requests, and the close request with them.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
    return true;
  }

private:
  bool StartHelper(QProcess &process, const QString &program, const QStringList &arguments,
                   const QString &windowClass, bool anyWindow) {
    // Output nobody reads must not fill a pipe and stall the helper.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProcessEnvironment(Environment());
    EndWithParent(process);
    process.start(program, arguments);
    if (!process.waitForStarted())
      return false;
    if (anyWindow) // a window manager shows no window of its own: wait for its check window
      return WaitFor([&] {
        return !Run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"})
                    .contains(QStringLiteral("not found"));
      });
    return WaitFor([&] {
      return !Run(QStringLiteral("xdotool"), {"search", "--class", windowClass}).isEmpty();
    });
  }

  QProcess FXvfb;
  QProcess FWindowManager;
  QProcess FTrayer;
  QString FDisplay;
  quint32 FRoot = 0;
};
