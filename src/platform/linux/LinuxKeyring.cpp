#include "platform/linux/LinuxKeyring.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMutex>
#include <QPointer>
#include <QSocketNotifier>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <qt6keychain/keychain.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

const QString SecretsService = QStringLiteral("org.freedesktop.secrets");
const QString DefaultAlias = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString PromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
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
      SecretsService, DefaultAlias, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
  return reply.isValid() && reply.value().variant().toBool();
}

} // namespace

// Receives the Completed signal of one unlock prompt.
class TPromptWatch : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  std::function<void(bool dismissed)> Done;

  // The first answer counts (the signal, or the failure of the call that
  // shows the prompt); the watch then goes.
  void Answer(bool dismissed) {
    if (FAnswered)
      return;
    FAnswered = true;
    deleteLater();
    Done(dismissed);
  }

public slots:
  void Completed(bool dismissed, const QDBusVariant &) { Answer(dismissed); }

private:
  bool FAnswered = false;
};

// Lives on the keyring thread; everything in it runs there but Post().
struct TLinuxKeyring::TWorker : QObject {
  using TDone = std::shared_ptr<std::promise<TSecretResult>>;
  QMutex Mutex;      // guards Busy
  bool Busy = false; // a job runs (a wallet or a prompt may keep it waiting for the user)
  QEventLoop Loop;
  // The callers' jobs reach the thread through a queue of our own and an
  // eventfd that wakes its loop, not as Qt events: the handover is then
  // under a lock that ThreadSanitizer sees (Qt's own is invisible to it).
  std::mutex QueueMutex;
  std::deque<std::function<void()>> Queue;
  int WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  QSocketNotifier Wake{WakeFd, QSocketNotifier::Read};

  TWorker() {
    QObject::connect(&Wake, &QSocketNotifier::activated, this, [this] { RunQueued(); });
  }
  ~TWorker() override { ::close(WakeFd); }

  // Called on any thread.
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(QueueMutex);
      Queue.push_back(std::move(job));
    }
    const quint64 one = 1;
    [[maybe_unused]] const ssize_t written = ::write(WakeFd, &one, sizeof one);
  }

  void RunQueued() {
    quint64 count = 0;
    [[maybe_unused]] const ssize_t read = ::read(WakeFd, &count, sizeof count);
    std::deque<std::function<void()>> jobs;
    {
      std::lock_guard lock(QueueMutex);
      jobs.swap(Queue);
    }
    for (auto &job : jobs)
      job();
  }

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
    // retry; Unlock() asks it, when the program starts or the user wants.
    if (DefaultCollectionLocked(bus))
      return TSecretResult{
          ssLocked, {}, QCoreApplication::translate("TLinuxKeyring", "the keyring is locked")};
    return std::nullopt;
  }

  void Start(TJobKind kind, const QString &key, const QString &secret, TDone done) {
    if (kind == jkUnlock) {
      StartUnlock(std::move(done));
      return;
    }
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

  // The Secret Service's Unlock of the default collection, then its prompt
  // (the service shows it) and the prompt's answer. Asynchronous, so that
  // jobs of other callers are answered "not yet" meanwhile, not blocked.
  void StartUnlock(TDone done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !DefaultCollectionLocked(bus)) {
      Finish(done, {ssOk, {}, {}});
      return;
    }
    QDBusMessage unlock = QDBusMessage::createMethodCall(
        SecretsService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Unlock"));
    unlock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(DefaultAlias)});
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(unlock), this);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, done] {
      call->deleteLater();
      const QDBusPendingReply<QList<QDBusObjectPath>, QDBusObjectPath> reply = *call;
      if (reply.isError()) {
        Finish(done, {ssLocked, {}, reply.error().message()});
        return;
      }
      const QString prompt = reply.argumentAt<1>().path();
      if (prompt == QStringLiteral("/")) // opened without asking the user
        Finish(done, {ssOk, {}, {}});
      else
        ShowPrompt(prompt, done);
    });
  }

  void ShowPrompt(const QString &path, const TDone &done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *watch = new TPromptWatch(this);
    watch->Done = [this, done](bool dismissed) {
      Finish(done, dismissed
                       ? TSecretResult{ssLocked,
                                       {},
                                       QCoreApplication::translate(
                                           "TLinuxKeyring", "the unlock prompt was dismissed")}
                       : TSecretResult{ssOk, {}, {}});
    };
    bus.connect(SecretsService, path, PromptInterface, QStringLiteral("Completed"), watch,
                SLOT(Completed(bool, QDBusVariant)));
    QDBusMessage show = QDBusMessage::createMethodCall(SecretsService, path, PromptInterface,
                                                       QStringLiteral("Prompt"));
    show << QString(); // no window of ours to put it over
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(show), this);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, this,
                     [call, watch = QPointer<TPromptWatch>(watch)] {
                       call->deleteLater();
                       if (call->isError() && watch)
                         watch->Answer(true);
                     });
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

  void Finish(const TDone &done, const TSecretResult &result) {
    {
      QMutexLocker lock(&Mutex);
      Busy = false;
    }
    done->set_value(result);
  }
};

TLinuxKeyring::TLinuxKeyring(int answerMilliseconds) : FAnswerMilliseconds(answerMilliseconds) {
  std::promise<TWorker *> started;
  std::future<TWorker *> worker = started.get_future();
  FThread.Start([&started] {
    // Made here, so that the worker, its jobs and its event loop belong to
    // this thread; they go when it ends.
    TWorker self;
    started.set_value(&self);
    self.Loop.exec();
  });
  FWorker = worker.get();
}

TLinuxKeyring::~TLinuxKeyring() {
  // Jobs still waiting for the user are dropped with the worker.
  FWorker->Post([worker = FWorker] { worker->Loop.quit(); });
  FThread.Join();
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

TSecretResult TLinuxKeyring::Unlock(std::stop_token stop) {
  return Run(jkUnlock, {}, {}, stop);
}

TSecretResult TLinuxKeyring::Run(TJobKind kind, const QString &key, const QString &secret,
                                 const std::stop_token &stop) {
  const TSecretResult notYet{
      ssLocked,
      {},
      QCoreApplication::translate("TLinuxKeyring", "the keyring has not answered yet")};
  {
    // One job at a time: a job waiting for the user is not joined by more
    // prompts behind it.
    QMutexLocker lock(&FWorker->Mutex);
    if (FWorker->Busy)
      return notYet;
    FWorker->Busy = true;
  }
  auto done = std::make_shared<std::promise<TSecretResult>>();
  std::future<TSecretResult> answer = done->get_future();
  FWorker->Post(
      [worker = FWorker, kind, key, secret, done] { worker->Start(kind, key, secret, done); });
  if (kind != jkUnlock)
    return answer.wait_for(std::chrono::milliseconds(FAnswerMilliseconds)) ==
                   std::future_status::ready
               ? answer.get()
               : notYet;
  // The user takes the time a prompt needs; only the end of the caller's
  // wait (the program ending) cuts it short.
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (stop.stop_requested())
      return notYet;
  return answer.get();
}

#include "LinuxKeyring.moc"
