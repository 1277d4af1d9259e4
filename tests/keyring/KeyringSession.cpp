/*
 * Runs a private session bus and a keyring daemon under a temporary home for the keyring tests.
 * StartBus must come first: every D-Bus call uses its address, and StartKeyring passes that
 * address to the daemon, starting it unlocked by writing the password to its stdin. Lock and
 * Unlock change the login collection over the Secret Service. StartPrompter installs an object
 * that counts and refuses every prompt. Store, Lookup and Labels run the command-line secret tool
 * in the same environment. The destructor undoes things in reverse: prompter, connection, keyring,
 * then bus.
 */
#include "KeyringSession.h"

#include "platform/linux/LinuxKeyring.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <csignal>
#include <sys/prctl.h>

namespace {

// The daemon is unlocked with this password at start, and Unlock sends it again.
const QByteArray KeyringPassword = "test keyring password";
const QString Secrets = QStringLiteral("org.freedesktop.secrets");
const QString LoginCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

// Does nothing if the process is not running. Otherwise it asks the process to end, and kills it
// if it is still running after 5 seconds.
void EndProcess(QProcess &process) {
  if (process.state() == QProcess::NotRunning)
    return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

} // namespace

// Replies to every call on its path with a "dismissed" error, so no prompt ever succeeds. Only
// BeginPrompting is counted; Count is atomic so Prompts reads it without a lock.
class TKeyringSession::TPrompter : public QDBusVirtualObject {
public:
  std::atomic<int> Count = 0;

  bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
    if (message.member() == QStringLiteral("BeginPrompting"))
      ++Count;
    connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                             QStringLiteral("dismissed")));
    // Returning true tells Qt the message was handled, so no other reply is sent.
    return true;
  }
  QString introspect(const QString &) const override { return {}; }
};

// The connection name includes the object's address, so two sessions in one process never share
// Qt's named connection.
TKeyringSession::TKeyringSession()
    : FConnectionName(QStringLiteral("keyring-test-%1").arg(quintptr(this))) {}

// The prompter is unregistered while the connection still exists. The keyring is stopped before
// the bus it talks to.
TKeyringSession::~TKeyringSession() {
  if (FPrompter)
    Bus().unregisterObject(QStringLiteral("/org/gnome/keyring/Prompter"));
  QDBusConnection::disconnectFromBus(FConnectionName);
  StopKeyring();
  EndProcess(FBus);
}

bool TKeyringSession::StartBus() {
  if (!FDir.isValid())
    return false;
  const QString socket = FDir.path() + QStringLiteral("/bus");
  const QString config = FDir.path() + QStringLiteral("/bus.conf");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  // The policy lets any client own any name and send anywhere, so the daemon and the fake prompter
  // can claim names. The bus listens only on a socket inside the temporary folder.
  file.write(QStringLiteral(
                 R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                 .arg(socket)
                 .toUtf8());
  file.close();
  FBus.setProgram(QStringLiteral("dbus-daemon"));
  // The daemon is killed if the test process dies, so no bus is left behind.
  FBus.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  FBus.setArguments({QStringLiteral("--nofork"), QStringLiteral("--config-file=") + config});
  FBus.start();
  if (!FBus.waitForStarted(5000))
    return false;
  FAddress = QStringLiteral("unix:path=") + socket;
  const QDeadlineTimer deadline(10000);
  // Waits up to 10 seconds for the socket and a connection. A failed named connection stays cached
  // under its name, so it is dropped each time round to let the next attempt actually reconnect.
  while (!deadline.hasExpired()) {
    if (QFileInfo::exists(socket) && Bus().isConnected())
      return true;
    QDBusConnection::disconnectFromBus(FConnectionName);
    QThread::msleep(20);
  }
  return false;
}

// Returns the named connection, opening it on the first call or after it has been dropped.
QDBusConnection TKeyringSession::Bus() const {
  return QDBusConnection::connectToBus(FAddress, FConnectionName);
}

bool TKeyringSession::StartKeyring() {
  const QString home = FDir.path() + QStringLiteral("/keyring-home");
  // The runtime folder is restricted to its owner before the daemon starts.
  QDir().mkpath(home + QStringLiteral("/run"));
  QFile::setPermissions(home + QStringLiteral("/run"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QProcessEnvironment env = Environment(home);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
  FKeyring.setProcessEnvironment(env);
  FKeyring.setProgram(QStringLiteral("gnome-keyring-daemon"));
  FKeyring.setArguments({QStringLiteral("--foreground"), QStringLiteral("--components=secrets"),
                         QStringLiteral("--unlock")});
  FKeyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Gone with the test, whichever way it ends: it holds the test's stderr.
  FKeyring.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
  FKeyring.start();
  if (!FKeyring.waitForStarted(5000))
    return false;
  // With --unlock the daemon reads the password from stdin. Closing the channel marks the end of
  // it.
  FKeyring.write(KeyringPassword);
  FKeyring.waitForBytesWritten(5000); // no event loop runs here to write it
  FKeyring.closeWriteChannel();
  // Succeeds once the secrets service name appears on the private bus. It stops early if the
  // daemon has exited, and otherwise gives up after 15 seconds, logging the daemon's state and the
  // bus error.
  const QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired()) {
    if (Bus().interface()->isServiceRegistered(Secrets))
      return true;
    if (FKeyring.state() == QProcess::NotRunning)
      break;
    QThread::msleep(20);
  }
  qWarning("gnome-keyring-daemon: state %d, exit %d, bus %s", int(FKeyring.state()),
           FKeyring.exitCode(), qPrintable(Bus().lastError().message()));
  return false;
}

void TKeyringSession::StopKeyring() {
  EndProcess(FKeyring);
}

// Locks the login collection. Only a normal reply counts as success.
bool TKeyringSession::Lock() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      Secrets, QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
  call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(LoginCollection)});
  return Bus().call(call).type() == QDBusMessage::ReplyMessage;
}

// Unlocks without a prompt, through the daemon's own interface for that (the
// password travels in a "plain" session).
bool TKeyringSession::Unlock() {
  // Opens a session with the "plain" algorithm and empty input. The reply carries the output value
  // and the session path, and the second of these is used.
  QDBusMessage open = QDBusMessage::createMethodCall(
      Secrets, QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"));
  open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
  const QDBusMessage opened = Bus().call(open);
  if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
    return false;
  const QDBusObjectPath session = opened.arguments().at(1).value<QDBusObjectPath>();
  QDBusArgument secret;
  // The secret structure is the session, empty parameters, the password and its content type, in
  // that order.
  secret.beginStructure();
  secret << session << QByteArray() << KeyringPassword << QStringLiteral("text/plain");
  secret.endStructure();
  QDBusMessage unlock = QDBusMessage::createMethodCall(
      Secrets, QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
      QStringLiteral("UnlockWithMasterPassword"));
  unlock << QVariant::fromValue(QDBusObjectPath(LoginCollection)) << QVariant::fromValue(secret);
  const QDBusMessage reply = Bus().call(unlock);
  if (reply.type() != QDBusMessage::ReplyMessage)
    qWarning("unlock: %s", qPrintable(reply.errorMessage()));
  return reply.type() == QDBusMessage::ReplyMessage;
}

// Registers the counting object at the prompter path and claims the prompter service name on the
// private bus. Both must succeed.
bool TKeyringSession::StartPrompter() {
  FPrompter = std::make_unique<TPrompter>();
  QDBusConnection bus = Bus();
  return bus.registerVirtualObject(QStringLiteral("/org/gnome/keyring/Prompter"),
                                   FPrompter.get()) &&
         bus.registerService(QStringLiteral("org.gnome.keyring.SystemPrompter"));
}

// Gives 0 until StartPrompter has run.
int TKeyringSession::Prompts() const {
  return FPrompter ? FPrompter->Count.load() : 0;
}

// Uses the system environment with the private bus address and a home whose data and config
// folders lie inside it. The display variables are removed so no graphical session is reached.
QProcessEnvironment TKeyringSession::Environment(const QString &home) const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), FAddress);
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  return env;
}

// The tool's home is the temporary folder itself. An empty string results from a failed start, a
// timeout or a non-zero exit, so a missing secret and a failure look alike.
QString TKeyringSession::RunTool(const QStringList &arguments, const QByteArray &input) const {
  QProcess tool;
  tool.setProcessEnvironment(Environment(FDir.path()));
  tool.start(QStringLiteral("secret-tool"), arguments);
  if (!tool.waitForStarted(5000))
    return {};
  tool.write(input);
  tool.waitForBytesWritten(5000);
  tool.closeWriteChannel();
  if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
    return {};
  return QString::fromUtf8(tool.readAllStandardOutput());
}

// Finds the secret by two attributes: user set to key, and server set to the keyring's service
// name.
QString TKeyringSession::Lookup(const QString &key) const {
  return RunTool({QStringLiteral("lookup"), QStringLiteral("user"), key, QStringLiteral("server"),
                  TLinuxKeyring::ServiceName()});
}

// The exit code is not checked. Whatever the tool printed within 10 seconds is returned, stdout
// followed by stderr.
QString TKeyringSession::Labels(const QString &key) const {
  QProcess tool;
  tool.setProcessEnvironment(Environment(FDir.path()));
  tool.start(QStringLiteral("secret-tool"),
             {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"), key});
  tool.waitForFinished(10000);
  // search prints the attributes on stderr and the label on stdout.
  return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

// Stores the secret under the label "planted" with user, server and type attributes, reading it
// from stdin. Success needs a finished run and exit code 0.
bool TKeyringSession::Store(const QString &key, const QString &secret) const {
  QProcess tool;
  tool.setProcessEnvironment(Environment(FDir.path()));
  tool.start(QStringLiteral("secret-tool"),
             {QStringLiteral("store"), QStringLiteral("--label=planted"), QStringLiteral("user"),
              key, QStringLiteral("server"), TLinuxKeyring::ServiceName(), QStringLiteral("type"),
              QStringLiteral("plaintext")});
  tool.write(secret.toUtf8());
  tool.waitForBytesWritten(5000);
  tool.closeWriteChannel();
  return tool.waitForFinished(10000) && tool.exitCode() == 0;
}
