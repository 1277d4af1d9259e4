#include "support/NotificationService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>
#include <signal.h>
#include <sys/prctl.h>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// The random suffix gives each instance its own named connection, since QDBusConnection looks
// connections up by name.
TNotificationService::TNotificationService(QObject *parent)
    : QObject(parent), FConnectionName(QStringLiteral("notification-service-") +
                                       QUuid::createUuid().toString(QUuid::Id128)) {}

TNotificationService::~TNotificationService() {
  QDBusConnection::disconnectFromBus(FConnectionName);
  // The daemon is killed rather than asked to stop, and the wait is capped at 5 s so teardown
  // cannot hang.
  if (FDaemon.state() != QProcess::NotRunning) {
    FDaemon.kill();
    FDaemon.waitForFinished(5000);
  }
}

bool TNotificationService::StartBus() {
  // PR_SET_PDEATHSIG has the kernel kill the daemon if the test process dies without running the
  // destructor.
  FDaemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  FDaemon.setStandardErrorFile(QProcess::nullDevice());
  FDaemon.start(QStringLiteral("dbus-daemon"),
                {"--session", "--nofork", "--nopidfile", "--print-address=1"});
  if (!FDaemon.waitForStarted(10000))
    return false;
  // --print-address=1 writes the address as the first line on stdout; each wait for more output is
  // allowed 10 s.
  while (!FDaemon.canReadLine())
    if (!FDaemon.waitForReadyRead(10000))
      return false;
  FAddress = QString::fromLatin1(FDaemon.readLine()).trimmed();
  // An empty line, such as from a daemon that exited before printing, fails without trying to
  // connect.
  return !FAddress.isEmpty() &&
         QDBusConnection::connectToBus(FAddress, FConnectionName).isConnected();
}

bool TNotificationService::UseBus(const QString &address) {
  FAddress = address;
  return QDBusConnection::connectToBus(FAddress, FConnectionName).isConnected();
}

QDBusConnection TNotificationService::Bus() const {
  return QDBusConnection(FConnectionName);
}

bool TNotificationService::Register() {
  QDBusConnection bus = Bus();
  // The && stops early: if the object cannot be exported, the service name is not requested.
  return bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
         bus.registerService(Service);
}

void TNotificationService::Release() {
  QDBusConnection bus = Bus();
  bus.unregisterService(Service);
  bus.unregisterObject(Path);
}

void TNotificationService::InvokeAction(uint id, const QString &key) {
  QDBusMessage signal = QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
  signal << id << key;
  Bus().send(signal);
}

void TNotificationService::Close(uint id, uint reason) {
  QDBusMessage signal =
      QDBusMessage::createSignal(Path, Service, QStringLiteral("NotificationClosed"));
  signal << id << reason;
  Bus().send(signal);
}

QStringList TNotificationService::GetCapabilities() {
  return Capabilities;
}

uint TNotificationService::Notify(const QString &appName, uint replacesId, const QString &,
                                  const QString &summary, const QString &body,
                                  const QStringList &actions, const QVariantMap &hints,
                                  int timeout) {
  // A notification that is still there is replaced in place, keeping its id.
  bool known = false;
  for (const TNotice &notice : Notices)
    known = known || notice.Id == replacesId;
  // Example: with a notice of id 4 recorded, replacesId 4 returns 4 and FNextId stays put, while
  // replacesId 9 or 0 takes the next id. A new TNotice is appended in both cases, so a replacement
  // appears as a second entry.
  const uint id = replacesId != 0 && known ? replacesId : FNextId++;
  Notices << TNotice{appName, replacesId, id, summary, body, actions, hints, timeout};
  return id;
}

void TNotificationService::CloseNotification(uint id) {
  // Emits NotificationClosed with reason 3 at once; Notices is left unchanged.
  Close(id, 3);
}

QString TNotificationService::GetServerInformation(QString &vendor, QString &version,
                                                   QString &specVersion) {
  vendor = QStringLiteral("test");
  version = QStringLiteral("1");
  specVersion = QStringLiteral("1.2");
  // The reference parameters become extra D-Bus output arguments after the returned server name.
  return QStringLiteral("recorder");
}
