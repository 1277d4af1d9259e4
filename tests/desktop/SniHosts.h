#pragma once

// Status-notifier hosts for the desktop tests: a session bus of the test's
// own on which only the panel's settings store can be started on demand (so
// no keyring or notification service appears by itself), and xfce4-panel
// with nothing but its notification area, at the top of the screen.

#include "DesktopSession.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <functional>

// A menu label as a host shows it: "_" marks the mnemonic, "__" is "_".
inline QString ShownLabel(const QString &label) {
  QString shown;
  for (qsizetype i = 0; i < label.size(); ++i) {
    if (label.at(i) == QLatin1Char('_') && i + 1 < label.size())
      ++i;
    else if (label.at(i) == QLatin1Char('_'))
      continue;
    shown += label.at(i);
  }
  return shown;
}

class TPanelBus {
public:
  TPanelBus() = default;
  TPanelBus(const TPanelBus &) = delete;
  TPanelBus &operator=(const TPanelBus &) = delete;
  ~TPanelBus() {
    if (!FName.isEmpty())
      QDBusConnection::disconnectFromBus(FName);
    TDesktopSession::Stop(FDaemon);
  }

  // folder: where the bus keeps its configuration. runAs: a command prefix
  // that starts the daemon as another user (any user may connect).
  bool Start(const QString &folder, const QStringList &runAs = {}) {
    const QString services = folder + QStringLiteral("/services");
    QDir().mkpath(services);
    QFile::copy(QStringLiteral("/usr/share/dbus-1/services/org.xfce.Xfconf.service"),
                services + QStringLiteral("/org.xfce.Xfconf.service"));
    QFile config(folder + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly))
      return false;
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                 "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                 "<auth>EXTERNAL</auth><servicedir>" +
                 QFile::encodeName(services) +
                 "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
                 "<allow receive_sender=\"*\"/><allow own=\"*\"/><allow user=\"*\"/></policy>"
                 "</busconfig>\n");
    config.close();
    FDaemon.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(FDaemon);
    const QStringList command =
        runAs + QStringList{"dbus-daemon", "--config-file", config.fileName(), "--nofork",
                            "--print-address=1"};
    config.setPermissions(config.permissions() | QFile::ReadOther);
    FDaemon.start(command.first(), command.mid(1));
    if (!FDaemon.waitForStarted() ||
        !WaitFor([&] { return FDaemon.canReadLine() || FDaemon.state() == QProcess::NotRunning; }))
      return false;
    FAddress = QString::fromLatin1(FDaemon.readLine()).trimmed();
    FName = QStringLiteral("panel-bus");
    return !FAddress.isEmpty() && Connection().isConnected();
  }

  QString Address() const { return FAddress; }
  QDBusConnection Connection() const { return QDBusConnection::connectToBus(FAddress, FName); }

  bool HasName(const QString &name) const {
    return Connection().interface()->isServiceRegistered(name).value();
  }

  // A blocking call to another process (never to this one).
  QDBusMessage Call(const QString &service, const QString &path, const QString &interface,
                    const QString &method, const QVariantList &arguments = {}) const {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return Connection().call(message, QDBus::Block, DesktopToolMs);
  }

  QVariant Property(const QString &service, const QString &path, const QString &interface,
                    const QString &name) const {
    return Call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"), {interface, name})
        .arguments()
        .value(0)
        .value<QDBusVariant>()
        .variant();
  }

  // The title of an item's tip: (icon name, pictures, title, description).
  QString ItemTip(const QString &service) const {
    const QDBusArgument tip =
        Property(service, QStringLiteral("/StatusNotifierItem"),
                 QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip"))
            .value<QDBusArgument>();
    QString iconName, title, description;
    tip.beginStructure();
    tip >> iconName;
    tip.beginArray();
    while (!tip.atEnd()) {
      int width = 0, height = 0;
      QByteArray pixels;
      tip.beginStructure();
      tip >> width >> height >> pixels;
      tip.endStructure();
    }
    tip.endArray();
    tip >> title >> description;
    tip.endStructure();
    return title;
  }

  // The items the watcher took (service names, some with an object path).
  QStringList RegisteredItems() const {
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    return Property(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher,
                    QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
  }

  // The top-level entries of the item's menu: id and properties, in order.
  QList<QPair<int, QVariantMap>> MenuEntries(const QString &service) const {
    QList<QPair<int, QVariantMap>> entries;
    const QDBusMessage reply =
        Call(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
             QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.arguments().size() != 2)
      return entries;
    const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
      QDBusVariant child;
      layout >> child;
      const QDBusArgument entry = child.variant().value<QDBusArgument>();
      entry.beginStructure();
      entry >> id >> properties;
      entry.endStructure();
      entries << qMakePair(id, properties);
    }
    layout.endArray();
    layout.endStructure();
    return entries;
  }

  // Clicks the item's menu entry whose shown label is label, through the
  // menu's own interface; false when the menu has no such entry.
  bool ClickMenuEntry(const QString &service, const QString &label) const {
    int found = -1;
    for (const auto &[id, properties] : MenuEntries(service))
      if (ShownLabel(properties.value("label").toString()) == label)
        found = id;
    if (found < 0)
      return false;
    Call(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
         QStringLiteral("Event"),
         {found, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
    return true;
  }

  // The time from the watcher's name appearing on the bus (a panel being
  // started) to drawn() holding; -1 when it never did.
  qint64 MsFromWatcherUntil(const std::function<bool()> &drawn) const {
    QElapsedTimer clock;
    bool watcher = false;
    const bool done = WaitFor([&] {
      if (!watcher && HasName(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        watcher = true;
        clock.start();
      }
      return watcher && drawn();
    });
    return done ? clock.elapsed() : -1;
  }

private:
  QProcess FDaemon;
  QString FAddress;
  QString FName;
};

class TXfcePanel {
public:
  static constexpr int Height = 32;

  ~TXfcePanel() { TDesktopSession::Stop(FPanel); }

  // One panel at the top edge holding only the notification area plugin,
  // which hosts status-notifier items and xembed icons alike.
  static bool WriteConfig(const QString &configHome) {
    const QString folder = configHome + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/xfce4-panel.xml"));
    if (!file.open(QIODevice::WriteOnly))
      return false;
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="icon-size" type="uint" value="0"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
)");
    return true;
  }

  bool Start(const QProcessEnvironment &env) {
    FPanel.setProcessEnvironment(env);
    FPanel.setStandardOutputFile(QProcess::nullDevice());
    FPanel.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(FPanel);
    FPanel.start(QStringLiteral("xfce4-panel"), {"--disable-wm-check"});
    return FPanel.waitForStarted();
  }
  // As a crash: no goodbye to the bus or the display.
  void Kill() {
    FPanel.kill();
    FPanel.waitForFinished(5000);
  }
  bool Running() const { return FPanel.state() == QProcess::Running; }

  // How many pixels of the panel's strip have the colour (within a few
  // levels): the pictures' dark rim, or the new-mail picture's orange.
  static int PixelsLike(const QImage &screen, QRgb colour) {
    int count = 0;
    for (int y = 0; y < qMin(Height, screen.height()); ++y)
      for (int x = 0; x < screen.width(); ++x) {
        const QRgb p = screen.pixel(x, y);
        if (qAbs(qRed(p) - qRed(colour)) < 24 && qAbs(qGreen(p) - qGreen(colour)) < 24 &&
            qAbs(qBlue(p) - qBlue(colour)) < 24)
          ++count;
      }
    return count;
  }

private:
  QProcess FPanel;
};
