// Push: how long from a delivery into a watched INBOX to the balloon call of
// the check it triggers, run through the mail monitor as in the tray program;
// how often the process wakes while its push connections wait; how the
// resident memory grows over many pushes.
//
//   bench_push latency N           N deliveries, one at a time: median and worst
//   bench_push idle ACCOUNTS SECS  context switches of all threads over SECS
//   bench_push rss N               resident memory before and after N pushes

#include "BenchSupport.h"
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
#include <cstdio>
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

} // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: bench_push latency N | idle ACCOUNTS SECS | rss N\n");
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
  TAccountSnapshot snapshot;
  for (int i = 0; i < accounts; ++i) {
    const QString user = QStringLiteral("bench%1").arg(i);
    dovecot.AddUser(user, Password);
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = user;
    account.HostName = QStringLiteral("localhost");
    account.ServerType = asIMAP;
    account.Port = dovecot.ImapTlsPort();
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

  // One delivery, then wait for its balloon and for the monitor to be idle.
  std::vector<double> announceMs; // delivery -> the server's announcement
  const auto deliver = [&](int i) -> qint64 {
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
