// Push: how long from a delivery into a watched INBOX to the balloon call of
// the check it triggers, run through the mail monitor as in the tray program;
// how often the process wakes while its push connections wait; how the
// resident memory grows over many pushes; how much a push check adds to the
// server's own announcement, and what it costs on the wire.
//
//   bench_push latency N           N deliveries, one at a time: median and worst
//   bench_push announce N          N deliveries: from the EXISTS a second, minimal
//                                  IDLE client gets to the balloon call, median
//   bench_push bytes N             N deliveries through a counting relay: bytes
//                                  of the program's connections per push check
//   bench_push idle ACCOUNTS SECS  context switches of all threads over SECS
//   bench_push rss N               resident memory before and after N pushes

#include "BenchSupport.h"
#include "DelayProxy.h"
#include "core/SettingsFolder.h"
#include "mail/monitor/MailMonitor.h"
#include "mail/monitor/PushManager.h"
#include "storage/NotifyItems.h"
#include "support/RecordingHost.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench pass");

// Sum over every thread of the process (the process's own line counts only
// its main thread).
long long ContextSwitches() {
  long long total = 0;
  for (const QString &task :
       QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(task));
    if (!status.open(QIODevice::ReadOnly))
      continue;
    for (const QByteArray &line : status.readAll().split('\n'))
      if (line.startsWith("voluntary_ctxt_switches:") ||
          line.startsWith("nonvoluntary_ctxt_switches:"))
        total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
  }
  return total;
}

long long RssKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

// Runs the event loop until done() or timeoutMs.
bool Await(const std::function<bool()> &done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

// Records when each balloon call arrives on the host's thread.
class TTimedHost : public TRecordingHost {
public:
  QElapsedTimer *Clock = nullptr;
  std::vector<qint64> BalloonNs;
  void ShowBalloon(const QString &title, const QString &text) override {
    BalloonNs.push_back(Clock->nsecsElapsed());
    TRecordingHost::ShowBalloon(title, text);
  }
};

// The least an IMAP client can be to hear of new mail: plain LOGIN, SELECT
// and IDLE on a blocking socket of its own thread, and the time of every
// "* n EXISTS" it reads. The server tells it and the program's push
// connection at once, so it marks the moment the announcement went out.
class TMinimalIdleClient {
public:
  TMinimalIdleClient(quint16 port, const QString &user, const QString &password,
                     const QElapsedTimer &clock)
      : FClock(clock) {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (FFd < 0 || ::connect(FFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      return;
    const QByteArray commands = "a LOGIN \"" + user.toUtf8() + "\" \"" + password.toUtf8() +
                                "\"\r\nb SELECT INBOX\r\nc IDLE\r\n";
    if (::send(FFd, commands.constData(), commands.size(), MSG_NOSIGNAL) != commands.size())
      return;
    if (::pipe2(FWake, O_CLOEXEC) != 0)
      return;
    FThread = std::thread([this] { Run(); });
  }
  ~TMinimalIdleClient() {
    if (FThread.joinable()) {
      (void)!::write(FWake[1], "x", 1);
      FThread.join();
    }
    for (const int fd : {FFd, FWake[0], FWake[1]})
      if (fd >= 0)
        ::close(fd);
  }
  bool Idling() const {
    std::lock_guard lock(FMutex);
    return FIdling;
  }
  std::vector<qint64> ExistsNs() const {
    std::lock_guard lock(FMutex);
    return FExistsNs;
  }
  int Expunged() const {
    std::lock_guard lock(FMutex);
    return FExpunged;
  }

private:
  void Run() {
    QByteArray buffer;
    char chunk[4096];
    for (;;) {
      pollfd fds[2] = {{FFd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) <= 0 || fds[1].revents)
        return;
      const ssize_t n = ::recv(FFd, chunk, sizeof chunk, 0);
      if (n <= 0)
        return;
      const qint64 now = FClock.nsecsElapsed();
      buffer.append(chunk, n);
      qsizetype end;
      while ((end = buffer.indexOf("\r\n")) >= 0) {
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 2);
        std::lock_guard lock(FMutex);
        if (line.startsWith("+ "))
          FIdling = true;
        else if (FIdling && line.startsWith("* ") && line.endsWith(" EXISTS"))
          FExistsNs.push_back(now);
        else if (FIdling && line.startsWith("* ") && line.endsWith(" EXPUNGE"))
          ++FExpunged;
      }
    }
  }

  const QElapsedTimer &FClock;
  int FFd = -1;
  int FWake[2] = {-1, -1};
  mutable std::mutex FMutex;
  bool FIdling = false;
  int FExpunged = 0;
  std::vector<qint64> FExistsNs;
  std::thread FThread;
};

double Median(std::vector<double> values) {
  if (values.empty())
    return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(
        stderr,
        "usage: bench_push latency N | announce N | bytes N | idle ACCOUNTS SECS | rss N\n");
    return 2;
  }
  const QString mode = args[1];
  const int n = args[2].toInt();
  TTempHome home;
  QTemporaryDir caFolder;
  TDovecotServer dovecot;
  TCheckContext context;
  if (!StartBenchDovecot(dovecot, caFolder, context))
    return 1;
  auto all = TNotifyItemData::Create();
  all->ItemName = QStringLiteral("all");
  all->AccountGUID = EmptyGUID;
  all->PopUpBalloon = true;
  AddNotificationItem(*all);

  const int accounts = mode == QLatin1String("idle") ? n : 1;
  // Bytes are counted by a relay that passes them on at once.
  std::unique_ptr<TDelayProxy> relay;
  if (mode == QLatin1String("bytes"))
    relay = std::make_unique<TDelayProxy>(dovecot.ImapTlsPort(), 0);
  TAccountSnapshot snapshot;
  for (int i = 0; i < accounts; ++i) {
    const QString user = QStringLiteral("bench%1").arg(i);
    dovecot.AddUser(user, Password);
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = user;
    account.HostName = QStringLiteral("localhost");
    account.ServerType = asIMAP;
    account.Port = relay ? relay->Port() : dovecot.ImapTlsPort();
    account.Security = asSSLTLS;
    account.SSLMethod = sslvSSLv23;
    account.LoginName = user;
    account.Password = Password;
    account.Active = true;
    account.ImapIdle = true;
    snapshot.push_back(account);
  }

  QElapsedTimer clock;
  clock.start();
  TTimedHost host;
  host.Clock = &clock;
  TMailMonitor monitor(host, context.Settings);
  // A check of one account starts the moment its push connection announces mail.
  std::vector<qint64> announcedNs;
  QObject::connect(&monitor, &TMailMonitor::CheckStarted, &app, [&](int, bool full, const QUuid &) {
    if (!full)
      announcedNs.push_back(clock.nsecsElapsed());
  });
  monitor.SetAccounts(snapshot);
  const auto waiting = [&] {
    for (const TAccountItemData &account : snapshot)
      if (monitor.Context().StatusOf(account.GUID).Push !=
          QLatin1String("Push: waiting for new mail"))
        return false;
    return true;
  };
  if (!Await(waiting, 60000)) {
    std::fprintf(stderr, "the push connections did not come up\n");
    return 1;
  }
  // A first check of every account, as the program makes at its start: the
  // push checks then find what a running program finds.
  {
    bool done = false;
    const auto connection = QObject::connect(&monitor, &TMailMonitor::CheckFinished, &app,
                                             [&](int, bool full) { done = done || full; });
    monitor.Request(crCheckNow);
    Await([&] { return done && monitor.Idle(); }, 30000);
    QObject::disconnect(connection);
  }
  std::unique_ptr<TMinimalIdleClient> listener;
  if (mode == QLatin1String("announce")) {
    listener = std::make_unique<TMinimalIdleClient>(dovecot.ImapPort(), snapshot[0].LoginName,
                                                    Password, clock);
    if (!Await([&] { return listener->Idling(); }, 30000)) {
      std::fprintf(stderr, "the minimal IDLE client did not come up\n");
      return 1;
    }
  }

  // One delivery, then wait for its balloon and for the monitor to be idle.
  std::vector<double> announceMs; // delivery -> the server's announcement
  const auto deliver = [&](int i, const std::function<void()> &beforeExpunge = {}) -> qint64 {
    const size_t before = host.BalloonNs.size();
    const size_t announcedBefore = announcedNs.size();
    const qint64 sent = clock.nsecsElapsed();
    dovecot.DeliverNew(snapshot[0].LoginName, "From: s@example.org\r\nSubject: push " +
                                                  QByteArray::number(i) + "\r\n\r\nx\r\n");
    if (!Await([&] { return host.BalloonNs.size() > before && monitor.Idle(); }, 30000))
      return -1;
    const qint64 took = host.BalloonNs[before] - sent;
    if (announcedNs.size() > announcedBefore)
      announceMs.push_back((announcedNs[announcedBefore] - sent) / 1e6);
    if (beforeExpunge)
      beforeExpunge();
    // Each check then sees one message, as a user who reads the mail would
    // leave it: the figures do not grow with the mailbox.
    QProcess::execute(QStringLiteral("doveadm"),
                      {QStringLiteral("-c"), dovecot.ConfigFile(), QStringLiteral("expunge"),
                       QStringLiteral("-u"), snapshot[0].LoginName, QStringLiteral("mailbox"),
                       QStringLiteral("INBOX"), QStringLiteral("all")});
    return took;
  };

  if (mode == QLatin1String("latency")) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
      const qint64 ns = deliver(i);
      if (ns < 0) {
        std::fprintf(stderr, "delivery %d was not announced\n", i);
        return 1;
      }
      ms.push_back(ns / 1e6);
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::sort(announceMs.begin(), announceMs.end());
    std::printf("deliveries %d: to the balloon median %.1f ms, best %.1f ms, worst %.1f ms; "
                "to the announcement median %.1f ms\n",
                n, sorted[sorted.size() / 2], sorted.front(), sorted.back(),
                announceMs.empty() ? -1.0 : announceMs[announceMs.size() / 2]);
  } else if (mode == QLatin1String("announce")) {
    std::vector<double> added, announced;
    for (int i = 0; i < n; ++i) {
      // The server tells of changes some 0.5 s after it notices them, and the
      // previous expunge starts that delay: the next delivery goes out once
      // both connections heard of the expunge, so each hears of it afresh.
      if (i > 0) {
        Await([&] { return listener->Expunged() >= i; }, 5000);
        QElapsedTimer settle;
        settle.start();
        Await([&] { return settle.elapsed() >= 100; }, 1000);
      }
      const size_t before = host.BalloonNs.size();
      const size_t heardBefore = listener->ExistsNs().size();
      const qint64 sent = clock.nsecsElapsed();
      // The program may be told first: the message stays until the listener
      // heard of it too, or the server would tell it of nothing.
      const auto heardIt = [&] {
        Await([&] { return listener->ExistsNs().size() > heardBefore; }, 5000);
      };
      if (deliver(i, heardIt) < 0) {
        std::fprintf(stderr, "delivery %d was not announced\n", i);
        return 1;
      }
      const std::vector<qint64> heard = listener->ExistsNs();
      if (heard.size() <= heardBefore) {
        std::fprintf(stderr, "delivery %d: the minimal client heard nothing\n", i);
        return 1;
      }
      added.push_back((host.BalloonNs[before] - heard[heardBefore]) / 1e6);
      announced.push_back((heard[heardBefore] - sent) / 1e6);
      if (qEnvironmentVariableIsSet("BENCH_PUSH_TRACE"))
        std::printf("  %d: EXISTS %.1f, check started %.1f, balloon %.1f ms after delivery\n", i,
                    (heard[heardBefore] - sent) / 1e6, (announcedNs.back() - sent) / 1e6,
                    (host.BalloonNs[before] - sent) / 1e6);
    }
    const auto [low, high] = std::minmax_element(added.begin(), added.end());
    std::printf("deliveries %d: the minimal client's EXISTS to the balloon median %.2f ms "
                "(best %.2f, worst %.2f); delivery to that EXISTS median %.1f ms\n",
                n, Median(added), *low, *high, Median(announced));
  } else if (mode == QLatin1String("bytes")) {
    relay->ResetTurns();
    for (int i = 0; i < n; ++i)
      if (deliver(i) < 0) {
        std::fprintf(stderr, "delivery %d was not announced\n", i);
        return 1;
      }
    std::printf("deliveries %d: %.0f bytes on the wire per push check (both directions, TLS "
                "included), %.1f waits for the server each\n",
                n, double(relay->Bytes()) / n, double(relay->RoundTrips()) / n);
  } else if (mode == QLatin1String("idle")) {
    const int seconds = args.size() > 3 ? args[3].toInt() : 60;
    const long long before = ContextSwitches();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("%d push accounts idle for %d s: %lld context switches (all threads)\n", n, seconds,
                ContextSwitches() - before);
  } else if (mode == QLatin1String("rss")) {
    for (int i = 0; i < 50; ++i) // warm-up: caches, the TLS session, the parser's buffers
      deliver(i);
    const long long before = RssKb();
    for (int i = 0; i < n; ++i)
      if (deliver(1000 + i) < 0) {
        std::fprintf(stderr, "delivery %d was not announced\n", i);
        return 1;
      }
    std::printf("%d pushes: RSS %lld kB before, %lld kB after, growth %lld kB\n", n, before,
                RssKb(), RssKb() - before);
  }
  monitor.Stop();
  return 0;
}
