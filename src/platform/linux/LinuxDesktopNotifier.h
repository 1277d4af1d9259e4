#pragma once

#include "alerts/DesktopNotifier.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>

// Notifications through the desktop's notification service on the session
// bus. Each one asks the service what it renders (it may change while the
// program runs), so the body is plain text unless the service reads markup,
// and actions are offered only where the service shows them. No call waits:
// the replies arrive on the event loop.
class TLinuxDesktopNotifier : public QObject, public TDesktopNotifier {
  Q_OBJECT
public:
  explicit TLinuxDesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject *parent = nullptr);

  void Notify(const QString &title, const QString &text, std::function<void()> fallback) override;
  void SetActionHandler(TActionHandler handler) override { FHandler = std::move(handler); }
  void Announce(const QString &title, const QString &text, const QString &caption,
                std::function<void()> onAction, std::function<void(bool shown)> done) override;

  // The body as a service with these capabilities renders it as written.
  static QString BodyFor(const QString &text, const QStringList &capabilities);
  // The actions argument of Notify: key, caption, key, caption...
  static QStringList ActionsFor(const QStringList &capabilities);

  // The notification the next one replaces; 0 = none (none sent, or closed).
  uint LastId() const { return FLastId; }

  static constexpr int CallTimeoutMs = 5000;

private slots:
  void ActionInvoked(uint id, const QString &key);
  void NotificationClosed(uint id, uint reason);

private:
  void Send(const QString &title, const QString &text, const QStringList &capabilities,
            std::function<void()> fallback);

  QDBusConnection FBus;
  TActionHandler FHandler;
  uint FLastId = 0; // the notification a new one replaces; 0 = none
  // The program's own notices still open, each with its action.
  std::map<uint, std::function<void()>> FAnnounced;
};
