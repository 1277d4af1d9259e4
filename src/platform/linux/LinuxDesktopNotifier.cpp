/*
 * Shows desktop notices through the notification service, with every call asynchronous and every
 * reply handled in a lambda on the event loop. Notify and Announce each first ask the service for
 * its capabilities, then send Notify with a body and actions fitted to those capabilities. Mail
 * notices reuse FLastId, so each one replaces the previous notice. Announcements never replace
 * anything and keep their callback in FAnnounced under the id the service returns. The service's
 * ActionInvoked and NotificationClosed signals route clicks to those callbacks or to FHandler, and
 * clean up both records.
 */
#include "platform/linux/LinuxDesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

const QString KeyDefault = QStringLiteral("default");
const QString KeyOpenMail = QStringLiteral("open-mail-program");
const QString KeyStopSound = QStringLiteral("stop-sound");
const QString KeyAnnounce = QStringLiteral("open-window");

} // namespace

TLinuxDesktopNotifier::TLinuxDesktopNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent), FBus(std::move(bus)) {
  // Without a connection no signals are subscribed; Notify and Announce then give up at once
  // through their fallback or done(false).
  if (!FBus.isConnected())
    return;
  FBus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
               SLOT(ActionInvoked(uint, QString)));
  FBus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
               SLOT(NotificationClosed(uint, uint)));
}

QString TLinuxDesktopNotifier::BodyFor(const QString &text, const QStringList &capabilities) {
  // For example, "a<b" reaches a markup-reading service as "a&lt;b" and any other service
  // unchanged.
  if (!capabilities.contains(QStringLiteral("body-markup")))
    return text;
  // Mail content is never markup: escaped, it shows exactly as written.
  return text.toHtmlEscaped();
}

QStringList TLinuxDesktopNotifier::ActionsFor(const QStringList &capabilities) {
  if (!capabilities.contains(QStringLiteral("actions")))
    return {};
  // Pairs of key and caption; the keys are what ActionInvoked later receives, so they must match
  // its comparisons.
  return {KeyDefault,   NotifyActionCaption(naDefault),
          KeyOpenMail,  NotifyActionCaption(naOpenMailProgram),
          KeyStopSound, NotifyActionCaption(naStopSound)};
}

void TLinuxDesktopNotifier::Notify(const QString &title, const QString &text,
                                   std::function<void()> fallback) {
  if (!FBus.isConnected()) {
    fallback();
    return;
  }
  const QDBusMessage ask =
      QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
  // The watcher is a child of this notifier and is freed by deleteLater in its handler. A reply
  // that misses CallTimeoutMs (5000 ms) arrives as an error.
  auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(ask, CallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, title, text, fallback](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            // A service that does not answer within the time-out also ends up here as an error and
            // gets the fallback.
            const QDBusPendingReply<QStringList> reply = *call;
            if (reply.isError()) {
              fallback(); // no service on the bus (or none that answers)
              return;
            }
            Send(title, text, reply.value(), fallback);
          });
}

void TLinuxDesktopNotifier::Send(const QString &title, const QString &text,
                                 const QStringList &capabilities, std::function<void()> fallback) {
  QDBusMessage notify =
      QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("category"), QStringLiteral("email.arrived"));
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vandrel"));
  // Notify's arguments in order: application name, id to replace (0 makes a new notice), icon,
  // summary, body, actions, hints, expire time-out.
  notify << QStringLiteral("Vandrel") << FLastId << QStringLiteral("vandrel") << title
         << BodyFor(text, capabilities) << ActionsFor(capabilities) << hints
         << qint32(-1); // the service's own time-out
  auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(notify, CallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, fallback](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<uint> reply = *call;
            if (reply.isError()) {
              fallback();
              return;
            }
            // Remembered so the next Notify replaces this notice and ActionInvoked recognises its
            // clicks.
            FLastId = reply.value();
          });
}

void TLinuxDesktopNotifier::Announce(const QString &title, const QString &text,
                                     const QString &caption, std::function<void()> onAction,
                                     std::function<void(bool)> done) {
  if (!FBus.isConnected()) {
    done(false);
    return;
  }
  const QDBusMessage ask =
      QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
  auto *watcher = new QDBusPendingCallWatcher(FBus.asyncCall(ask, CallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, title, text, caption, onAction, done](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<QStringList> capabilities = *call;
            if (capabilities.isError()) {
              done(false);
              return;
            }
            QStringList actions;
            if (capabilities.value().contains(QStringLiteral("actions")))
              actions = QStringList{KeyDefault, caption, KeyAnnounce, caption};
            QDBusMessage notify =
                QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
            QVariantMap hints;
            hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vandrel"));
            // Replaces id 0, so an announcement never overwrites the mail notice and each gets a
            // fresh id.
            notify << QStringLiteral("Vandrel") << uint(0) << QStringLiteral("vandrel") << title
                   << BodyFor(text, capabilities.value()) << actions << hints << qint32(-1);
            auto *sent = new QDBusPendingCallWatcher(FBus.asyncCall(notify, CallTimeoutMs), this);
            connect(sent, &QDBusPendingCallWatcher::finished, this,
                    [this, onAction, done](QDBusPendingCallWatcher *reply) {
                      reply->deleteLater();
                      const QDBusPendingReply<uint> id = *reply;
                      if (id.isError()) {
                        done(false);
                        return;
                      }
                      // The callback is stored only once the id is known; it stays until the
                      // service reports the notice closed.
                      FAnnounced[id.value()] = onAction;
                      done(true);
                    });
          });
}

void TLinuxDesktopNotifier::ActionInvoked(uint id, const QString &key) {
  // Announcements are checked first and always return here, even for a key they do not handle. Id
  // 0 is never a real notice.
  if (const auto found = FAnnounced.find(id); id != 0 && found != FAnnounced.end()) {
    // A copy: the action may announce again, which changes the table.
    const std::function<void()> action = found->second;
    if (action && (key == KeyDefault || key == KeyAnnounce))
      action();
    return;
  }
  // Other programs' notifications send the same signal.
  if (id == 0 || id != FLastId || !FHandler)
    return;
  if (key == KeyDefault)
    FHandler(naDefault);
  else if (key == KeyOpenMail)
    FHandler(naOpenMailProgram);
  else if (key == KeyStopSound)
    FHandler(naStopSound);
}

void TLinuxDesktopNotifier::NotificationClosed(uint id, uint) {
  // Erasing an id that is not in the table does nothing, so other programs' closures are harmless.
  FAnnounced.erase(id);
  // A closed notification cannot be replaced; the next one starts afresh.
  if (id == FLastId)
    FLastId = 0;
}
