#include "platform/linux/LinuxKeyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QMetaObject>
#include <QMutex>
#include <future>
#include <optional>
#include <qt6keychain/keychain.h>

namespace {

const QString SecretsService = QStringLiteral("org.freedesktop.secrets");
const QStringList WalletServices{QStringLiteral("org.kde.kwalletd6"),
                                 QStringLiteral("org.kde.kwalletd5")};

bool Reachable(QDBusConnectionInterface *bus, const QString &service) {
  if (bus->isServiceRegistered(service))
    return true;
  const QDBusReply<QStringList> activatable = bus->call(QStringLiteral("ListActivatableNames"));
  return activatable.isValid() && activatable.value().contains(service);
}

// Whether the default collection of a running Secret Service is locked. A
// lookup in a locked collection whose unlock prompt failed comes back empty,
// which must not be taken for "not found". No answer counts as unlocked: a
// service without a default collection has nothing to unlock yet.
bool DefaultCollectionLocked(const QDBusConnection &bus) {
  if (!bus.interface()->isServiceRegistered(SecretsService))
    return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      SecretsService, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
  return reply.isValid() && reply.value().variant().toBool();
}

} // namespace

// Lives on the keyring thread; everything in it runs there.
struct TLinuxKeyring::TWorker : QObject {
  QMutex Mutex;      // guards Busy
  bool Busy = false; // a job runs (a wallet may keep it waiting for the user)

  // Answers before any job when the keyring cannot help now.
  std::optional<TSecretResult> Precheck() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
      return TSecretResult{ssUnavailable,
                           {},
                           QCoreApplication::translate("TLinuxKeyring", "no desktop session bus")};
    bool reachable = Reachable(bus.interface(), SecretsService);
    for (const QString &wallet : WalletServices)
      reachable = reachable || Reachable(bus.interface(), wallet);
    if (!reachable)
      return TSecretResult{ssUnavailable,
                           {},
                           QCoreApplication::translate("TLinuxKeyring", "no keyring service runs")};
    // A job would make the keyring prompt for its password, again at every
    // retry; the keyring is unlocked by the logon or by the user instead.
    if (DefaultCollectionLocked(bus))
      return TSecretResult{
          ssLocked, {}, QCoreApplication::translate("TLinuxKeyring", "the keyring is locked")};
    return std::nullopt;
  }

  void Start(TJobKind kind, const QString &key, const QString &secret,
             std::shared_ptr<std::promise<TSecretResult>> done) {
    if (auto early = Precheck()) {
      Finish(done, *early);
      return;
    }
    QKeychain::Job *job = nullptr;
    if (kind == jkRead) {
      job = new QKeychain::ReadPasswordJob(ServiceName(), this);
    } else if (kind == jkWrite) {
      auto *write = new QKeychain::WritePasswordJob(ServiceName(), this);
      write->setTextData(secret);
      job = write;
    } else {
      job = new QKeychain::DeletePasswordJob(ServiceName(), this);
    }
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a clear-text copy elsewhere
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, this, [this, job, kind, done] {
      job->deleteLater();
      Finish(done, Translate(*job, kind));
    });
    job->start();
  }

  TSecretResult Translate(const QKeychain::Job &job, TJobKind kind) {
    switch (job.error()) {
    case QKeychain::NoError:
      if (kind == jkRead)
        return {ssOk, static_cast<const QKeychain::ReadPasswordJob &>(job).textData(), {}};
      return {ssOk, {}, {}};
    case QKeychain::EntryNotFound:
      if (kind == jkDelete)
        return {ssOk, {}, {}};
      if (DefaultCollectionLocked(QDBusConnection::sessionBus()))
        return {
            ssLocked, {}, QCoreApplication::translate("TLinuxKeyring", "the keyring is locked")};
      return {ssNotFound, {}, {}};
    case QKeychain::NoBackendAvailable:
      return {ssUnavailable, {}, job.errorString()};
    default:
      // Denied, dismissed or failed while a keyring runs: it may hold the
      // secret, so this is never "absent".
      return {ssLocked, {}, job.errorString()};
    }
  }

  void Finish(const std::shared_ptr<std::promise<TSecretResult>> &done,
              const TSecretResult &result) {
    {
      QMutexLocker lock(&Mutex);
      Busy = false;
    }
    done->set_value(result);
  }
};

TLinuxKeyring::TLinuxKeyring(int answerMilliseconds)
    : FAnswerMilliseconds(answerMilliseconds), FWorker(std::make_unique<TWorker>()) {
  FThread.setObjectName(QStringLiteral("keyring"));
  FWorker->moveToThread(&FThread);
  FThread.start();
}

TLinuxKeyring::~TLinuxKeyring() {
  // Jobs still waiting for the user are dropped with the thread's objects.
  QMetaObject::invokeMethod(
      FWorker.get(),
      [worker = FWorker.get()] {
        for (QObject *child : worker->children())
          delete child;
        worker->moveToThread(nullptr);
      },
      Qt::BlockingQueuedConnection);
  FThread.quit();
  FThread.wait();
}

QString TLinuxKeyring::ServiceName() {
  return QStringLiteral("Vandrel mail passwords pass phrase");
}

TSecretResult TLinuxKeyring::Read(const QString &key) {
  return Run(jkRead, key, {});
}

TSecretResult TLinuxKeyring::Write(const QString &key, const QString &secret) {
  return Run(jkWrite, key, secret);
}

TSecretResult TLinuxKeyring::Delete(const QString &key) {
  return Run(jkDelete, key, {});
}

TSecretResult TLinuxKeyring::Run(TJobKind kind, const QString &key, const QString &secret) {
  {
    // One job at a time: a job waiting for the user is not joined by more
    // prompts behind it.
    QMutexLocker lock(&FWorker->Mutex);
    if (FWorker->Busy)
      return {ssLocked,
              {},
              QCoreApplication::translate("TLinuxKeyring", "the keyring has not answered yet")};
    FWorker->Busy = true;
  }
  auto done = std::make_shared<std::promise<TSecretResult>>();
  std::future<TSecretResult> answer = done->get_future();
  QMetaObject::invokeMethod(
      FWorker.get(),
      [worker = FWorker.get(), kind, key, secret, done] { worker->Start(kind, key, secret, done); },
      Qt::QueuedConnection);
  if (answer.wait_for(std::chrono::milliseconds(FAnswerMilliseconds)) != std::future_status::ready)
    return {ssLocked,
            {},
            QCoreApplication::translate("TLinuxKeyring", "the keyring has not answered yet")};
  return answer.get();
}
