#pragma once

// A Wayland desktop for the tests: sway headless (no GPU, no input devices)
// with waybar's tray and dunst, all on a private session bus. sway refuses
// to run as root: run by root, everything here runs as an unprivileged user
// of its own (made when missing), in a folder handed to that user.

#include "SniHosts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <pwd.h>
#include <unistd.h>

class TWaylandSession {
public:
  static constexpr const char *UserName = "vandreltest";
  static constexpr int BarHeight = 30; // logical pixels; the output's scale multiplies

  TWaylandSession() = default;
  TWaylandSession(const TWaylandSession &) = delete;
  TWaylandSession &operator=(const TWaylandSession &) = delete;
  ~TWaylandSession() {
    TDesktopSession::Stop(FDunst);
    TDesktopSession::Stop(FWaybar);
    TDesktopSession::Stop(FSway);
  }

  // folder: the session's files (handed to the user); home: the user's home.
  bool Prepare(const QString &folder, const QString &home) {
    FFolder = folder;
    FHome = home;
    if (geteuid() == 0) {
      if (!getpwnam(UserName))
        QProcess::execute(QStringLiteral("useradd"),
                          {"--system", "-M", "-d", "/nonexistent", "-s", "/usr/sbin/nologin",
                           QString::fromLatin1(UserName)});
      const passwd *user = getpwnam(UserName);
      if (!user)
        return false;
      FRunAs = {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(user->pw_uid),
                QStringLiteral("--regid=%1").arg(user->pw_gid), QStringLiteral("--clear-groups"),
                QStringLiteral("--")};
    }
    FRuntime = folder + QStringLiteral("/run");
    QDir().mkpath(FRuntime);
    QFile::setPermissions(FRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile config(folder + QStringLiteral("/sway.conf"));
    if (!config.open(QIODevice::WriteOnly))
      return false;
    // A fractional scale: the windows must follow it.
    config.write("output HEADLESS-1 resolution 1280x800 scale 1.5\n");
    config.close();
    QFile bar(folder + QStringLiteral("/waybar.json"));
    if (!bar.open(QIODevice::WriteOnly))
      return false;
    bar.write(R"({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],
                  "tray": {"icon-size": 24, "spacing": 4}})");
    bar.close();
    QFile style(folder + QStringLiteral("/waybar.css"));
    if (!style.open(QIODevice::WriteOnly))
      return false;
    style.write("* { font-size: 12px; } window#waybar { background: #806040; }\n");
    style.close();
    return HandOver(folder) && HandOver(home);
  }

  // Gives a folder (and what is in it) to the session's user.
  bool HandOver(const QString &path) const {
    if (FRunAs.isEmpty())
      return true;
    return QProcess::execute(QStringLiteral("chown"),
                             {"-R", QStringLiteral("%1:").arg(UserName), path}) == 0;
  }

  QStringList RunAs() const { return FRunAs; }
  QString BusAddress;

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    env.insert(QStringLiteral("HOME"), FHome);
    env.insert(QStringLiteral("XDG_DATA_HOME"), FHome + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), FHome + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), BusAddress);
    env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    if (!FWaylandDisplay.isEmpty())
      env.insert(QStringLiteral("WAYLAND_DISPLAY"), FWaylandDisplay);
    if (!FSwaySocket.isEmpty())
      env.insert(QStringLiteral("SWAYSOCK"), FSwaySocket);
    return env;
  }

  bool StartSway() {
    Launch(FSway, {"sway", "-c", FFolder + QStringLiteral("/sway.conf")});
    return WaitFor([&] {
      const QDir runtime(FRuntime);
      const QStringList displays =
          runtime.entryList({QStringLiteral("wayland-?")}, QDir::System | QDir::Files);
      const QStringList sockets =
          runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System | QDir::Files);
      if (displays.isEmpty() || sockets.isEmpty())
        return false;
      FWaylandDisplay = displays.first();
      FSwaySocket = runtime.filePath(sockets.first());
      return true;
    });
  }
  bool StartWaybar() {
    return Launch(FWaybar, {"waybar", "-c", FFolder + QStringLiteral("/waybar.json"), "-s",
                            FFolder + QStringLiteral("/waybar.css")});
  }
  // As a crash.
  void KillWaybar() {
    FWaybar.kill();
    FWaybar.waitForFinished(5000);
  }
  bool StartDunst() { return Launch(FDunst, {"dunst"}); }
  // As a crash.
  void KillDunst() {
    FDunst.kill();
    FDunst.waitForFinished(5000);
  }

  std::unique_ptr<QProcess> StartProgram(const QString &program,
                                         const QStringList &arguments) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    EndWithParent(*process);
    const QStringList command = FRunAs + QStringList{program} + arguments;
    process->start(command.first(), command.mid(1));
    return process;
  }

  // A tool run as the user, its standard output.
  QString Run(const QStringList &command) const {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(process);
    const QStringList full = FRunAs + command;
    process.start(full.first(), full.mid(1));
    if (!process.waitForFinished(DesktopToolMs)) {
      process.kill();
      process.waitForFinished(DesktopToolMs);
      return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  // The output as the compositor shows it, in device pixels.
  QImage Grab() const {
    const QString file = FFolder + QStringLiteral("/grab.png");
    QFile::remove(file);
    Run({"grim", file});
    return QImage(file);
  }

  // The compositor's windows of an application: their names and sizes
  // (logical pixels), from sway's tree.
  QList<QPair<QString, QSize>> Windows(const QString &appId) const {
    QList<QPair<QString, QSize>> windows;
    for (const auto &[name, rect] : WindowRects(appId))
      windows << qMakePair(name, rect.size());
    return windows;
  }
  // The same with their places on the output (logical pixels, decoration
  // included). A window is in the tree once its first picture arrived.
  QList<QPair<QString, QRect>> WindowRects(const QString &appId) const {
    QList<QPair<QString, QRect>> windows;
    const QJsonDocument tree =
        QJsonDocument::fromJson(Run({"swaymsg", "-r", "-t", "get_tree"}).toUtf8());
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
      if (node.value("app_id").toString() == appId && node.value("visible").toBool()) {
        const QJsonObject rect = node.value("rect").toObject();
        windows << qMakePair(node.value("name").toString(),
                             QRect(rect.value("x").toInt(), rect.value("y").toInt(),
                                   rect.value("width").toInt(), rect.value("height").toInt()));
      }
      for (const char *key : {"nodes", "floating_nodes"})
        for (const QJsonValue &child : node.value(key).toArray())
          walk(child.toObject());
    };
    walk(tree.object());
    return windows;
  }

  // The window named title once the compositor shows it drawn: in the tree,
  // and a grab of the output differs from before (taken before it opened)
  // over at least a fifth of its place. The grab, or a null image.
  QImage GrabWhenDrawn(const QString &appId, const QString &title, const QImage &before,
                       double *differing = nullptr) const {
    QImage drawn;
    const double scale = Scale();
    WaitFor([&] {
      for (const auto &[name, rect] : WindowRects(appId)) {
        if (name != title)
          continue;
        const QImage now = Grab();
        const double part = Differing(before, now, rect, scale);
        if (differing)
          *differing = part;
        if (part >= 0.2)
          drawn = now;
        return !drawn.isNull();
      }
      return false;
    });
    return drawn;
  }
  // The part of a logical rectangle in which two grabs differ (every
  // fourth pixel each way).
  static double Differing(const QImage &a, const QImage &b, const QRect &logical, double scale) {
    if (a.size() != b.size())
      return 1;
    const QRect device =
        QRect(QPoint(qRound(logical.x() * scale), qRound(logical.y() * scale)),
              QSize(qRound(logical.width() * scale), qRound(logical.height() * scale)))
            .intersected(a.rect());
    int all = 0, changed = 0;
    for (int y = device.top(); y <= device.bottom(); y += 4)
      for (int x = device.left(); x <= device.right(); x += 4) {
        ++all;
        if (a.pixel(x, y) != b.pixel(x, y))
          ++changed;
      }
    return all ? double(changed) / all : 0;
  }

  // Keys typed into the focused window (wtype's arguments). The virtual
  // keyboard reaches the program only once the compositor has announced it,
  // so the typing starts after a short pause: keys sent before are lost.
  bool Type(const QStringList &keys) const {
    QProcess process;
    process.setProcessEnvironment(Environment());
    EndWithParent(process);
    const QStringList full = FRunAs + QStringList{"wtype", "-s", "400"} + keys;
    process.start(full.first(), full.mid(1));
    return process.waitForFinished(DesktopToolMs) && process.exitCode() == 0;
  }

  // The scale of the first output.
  double Scale() const {
    const QJsonArray outputs =
        QJsonDocument::fromJson(Run({"swaymsg", "-r", "-t", "get_outputs"}).toUtf8()).array();
    return outputs.isEmpty() ? 0 : outputs.first().toObject().value("scale").toDouble();
  }

private:
  bool Launch(QProcess &process, const QStringList &command) {
    process.setProcessEnvironment(Environment());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(process);
    const QStringList full = FRunAs + command;
    process.start(full.first(), full.mid(1));
    return process.waitForStarted();
  }

  QString FFolder;
  QString FHome;
  QString FRuntime;
  QString FWaylandDisplay;
  QString FSwaySocket;
  QStringList FRunAs;
  QProcess FSway;
  QProcess FWaybar;
  QProcess FDunst;
};
