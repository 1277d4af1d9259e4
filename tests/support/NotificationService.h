#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

// A notification service of our own on a private session bus: answers
// GetCapabilities with the capabilities it is given, records every Notify,
// and sends ActionInvoked and NotificationClosed on request.
class TNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  struct TNotice {
    QString AppName;
    uint ReplacesId = 0;
    uint Id = 0;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int Timeout = 0;
  };

  explicit TNotificationService(QObject *parent = nullptr);
  ~TNotificationService() override;

  // Starts a private dbus-daemon; its address is Address().
  bool StartBus();
  QString Address() const { return FAddress; }
  // Or a bus started elsewhere (one that starts no keyring by itself).
  bool UseBus(const QString &address);
  QDBusConnection Bus() const;
  // Takes the service name on the bus (Release gives it up).
  bool Register();
  void Release();

  void InvokeAction(uint id, const QString &key);
  void Close(uint id, uint reason);

  QStringList Capabilities;
  QList<TNotice> Notices;

public slots:
  QStringList GetCapabilities();
  uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
              const QString &summary, const QString &body, const QStringList &actions,
              const QVariantMap &hints, int timeout);
  void CloseNotification(uint id);
  QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

private:
  QProcess FDaemon;
  QString FAddress;
  QString FConnectionName;
  uint FNextId = 1;
};
