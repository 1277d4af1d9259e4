// The monitor's schedule against real servers: every request that arrives
// during a check of every account, during a push check or while a box is
// open gets the check it asks for, soon after the running one; a server
// that accepts and never answers holds up only its own account; a deleted
// account's matches leave the count at once.

#include "core/SettingsFolder.h"
#include "mail/monitor/MailMonitor.h"
#include "storage/NotifyItems.h"
#include "support/DovecotAccount.h"
#include "support/DovecotServer.h"
#include "support/ImapTestBed.h"
#include "support/RecordingHost.h"
#include "support/ScriptedServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

const QString Password = QStringLiteral("monitor pass");

QByteArray Message(const QByteArray &subject) {
  return TImapTestBed::Message(subject);
}

// A POP3 server that greets and then says nothing: each check of it lasts
// the reply limit and fails.
TAccountItemData SlowAccount(int port) {
  TAccountItemData account;
  account.GUID = CreateGUID();
  account.ItemName = QStringLiteral("slow");
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = port;
  account.ServerType = asPOP3;
  account.LoginName = QStringLiteral("user");
  account.Password = QStringLiteral("secret");
  return account;
}

// What arrives, and while what.
enum TArrival { taTick, taCheckNow, taButton, taResume, taNetworkBack, taPush };
enum TDuring { tdFullCheck, tdPushCheck, tdOpenBox };

// Each check the monitor ran, with its times on one clock.
struct TCheckLog {
  struct TEntry {
    int Id = 0;
    bool Full = false;
    QUuid Account;
    qint64 Started = -1;
    qint64 Finished = -1;
    std::optional<int> Total;
  };
  QElapsedTimer Clock;
  QList<TEntry> Entries;

  explicit TCheckLog(TMailMonitor &monitor) {
    Clock.start();
    QObject::connect(&monitor, &TMailMonitor::CheckStarted, &monitor,
                     [this](int id, bool full, const QUuid &account) {
                       Entries.append({id, full, account, Clock.elapsed(), -1, {}});
                     });
    QObject::connect(&monitor, &TMailMonitor::CheckFinished, &monitor,
                     [this](int id, bool, std::optional<int> total) {
                       for (TEntry &entry : Entries)
                         if (entry.Id == id) {
                           entry.Finished = Clock.elapsed();
                           entry.Total = total;
                         }
                     });
  }
  int FinishedCount() const {
    return int(std::count_if(Entries.begin(), Entries.end(),
                             [](const TEntry &e) { return e.Finished >= 0; }));
  }
};

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class TestMonitor : public QObject {
  Q_OBJECT

  TImapTestBed FBed{QStringLiteral("monitor"), Password};
  TDovecotServer &FDovecot = FBed.Dovecot;
  qint64 FWorstStartMs = 0; // of the pairing table

  TMailSettings Settings() const { return FBed.Settings(); }

  TAccountItemData Account(bool push, const QList<QByteArray> &subjects = {}) {
    return FBed.Account(push, subjects, false);
  }

private slots:
  void initTestCase() {
    qRegisterMetaType<std::optional<int>>();
    QVERIFY2(FBed.Start(), qPrintable(FDovecot.ErrorString()));
  }

  void cleanupTestCase() {
    qInfo("pairing table: worst start after the running check %lld ms", FWorstStartMs);
  }

  // Every request during every kind of running work: nothing is lost, only
  // a tick during a check of every account is skipped, and the check a
  // request asks for starts at most 1 s after the running one ends. The
  // slow account's server is the one the running check waits on.
  void requestPairings_data() {
    QTest::addColumn<int>("during");
    QTest::addColumn<int>("arrival");
    const char *duringNames[] = {"during a full check", "during a push check",
                                 "while a box is open"};
    const char *arrivalNames[] = {"tick", "Check now", "button", "resume", "network back", "push"};
    for (int during = tdFullCheck; during <= tdOpenBox; ++during)
      for (int arrival = taTick; arrival <= taPush; ++arrival)
        QTest::addRow("%s %s", arrivalNames[arrival], duringNames[during]) << during << arrival;
  }
  void requestPairings() {
    QFETCH(int, during);
    QFETCH(int, arrival);
    const TScript greetsOnly = TScript().Send({"+OK ready"}).Hold();
    TScriptedServer slowServer(std::vector<TScript>(4, greetsOnly));
    const TAccountItemData fast = Account(false, {"fast one"});
    const TAccountItemData slow = SlowAccount(slowServer.Port());
    TMailSettings settings = Settings();
    settings.Pop3.ReadMs = settings.Pop3.ReplyMs = 700;
    TRecordingHost host;
    TMailMonitor monitor(host, settings);
    TCheckLog log(monitor);
    QList<int> totals;
    monitor.SetAccounts({fast, slow});

    const auto arrive = [&] {
      switch (arrival) {
      case taTick:
        return monitor.Request(crTick);
      case taCheckNow:
        return monitor.Request(crCheckNow);
      case taButton:
        return monitor.Request(crButton);
      case taResume:
        return monitor.Request(crResume);
      case taNetworkBack:
        return monitor.Request(crNetworkBack);
      default:
        return monitor.RequestAccount(slow.GUID);
      }
    };
    const bool expectCheck = !(during == tdFullCheck && arrival == taTick);
    const bool expectFull = arrival != taPush;

    // The box: the total of the window's button, shown in a loop of its own
    // that the next checks must not wait for.
    qint64 boxClosed = -1;
    bool inBox = false;
    QObject::connect(&monitor, &TMailMonitor::TotalReady, &monitor, [&](int total) {
      totals << total;
      if (during != tdOpenBox || inBox)
        return;
      inBox = true;
      QEventLoop box;
      QTimer::singleShot(0, &box, arrive);
      QTimer::singleShot(15000, &box, &QEventLoop::quit);
      QObject::connect(&monitor, &TMailMonitor::CheckFinished, &box, [&](int id) {
        if (id > 1)
          box.quit();
      });
      box.exec();
      boxClosed = log.Clock.elapsed();
      inBox = false;
    });

    if (during == tdPushCheck)
      monitor.RequestAccount(slow.GUID);
    else
      monitor.Request(during == tdOpenBox ? crButton : crCheckNow);
    QCOMPARE(log.Entries.size(), 1);
    if (during != tdOpenBox) {
      // The running check has reached the slow server; the fast account is done.
      QTRY_COMPARE(slowServer.Connections(), 1);
      if (during == tdFullCheck)
        QTRY_COMPARE(host.Statuses.size(), 1);
      arrive();
    }
    QTRY_VERIFY_WITH_TIMEOUT(log.Entries.first().Finished >= 0, 10000);
    if (!expectCheck) {
      // Anything queued would have started when the running check ended.
      QVERIFY(monitor.Idle());
      QCOMPARE(log.Entries.size(), 1);
      return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(log.FinishedCount(), 2, 10000);
    QTRY_VERIFY(monitor.Idle());
    QCOMPARE(log.Entries.size(), 2);
    const TCheckLog::TEntry &running = log.Entries[0];
    const TCheckLog::TEntry &asked = log.Entries[1];
    QCOMPARE(asked.Full, expectFull);
    if (!expectFull)
      QCOMPARE(asked.Account, slow.GUID);
    const qint64 late = asked.Started - running.Finished;
    FWorstStartMs = std::max(FWorstStartMs, late);
    QVERIFY2(late <= 1000, qPrintable(QString::number(late)));
    // The slow account was checked again, on a connection of its own.
    QTRY_COMPARE(slowServer.Connections(), 2);
    if (during == tdOpenBox) {
      QVERIFY(asked.Finished <= boxClosed);
      QVERIFY(boxClosed >= 0);
    }
    // The button reports the check of every account: the fast account's one
    // message, not the slow account's none.
    if (arrival == taButton)
      QCOMPARE(totals.last(), 1);
    QCOMPARE(asked.Total, std::optional<int>(expectFull ? 1 : 0));
  }

  // A server that accepts and never answers holds a check of every account
  // for its whole time limit; meanwhile new mail on another account, pushed
  // by its server, is alerted within a second.
  void pushAlertWhileAnotherStalls() {
    TScriptedServer silent(TScript().Hold());
    TAccountItemData stalled;
    stalled.GUID = CreateGUID();
    stalled.ItemName = QStringLiteral("stalled");
    stalled.HostName = QStringLiteral("127.0.0.1");
    stalled.Port = silent.Port();
    stalled.ServerType = asIMAP;
    const TAccountItemData pushed = Account(true);
    TRecordingHost host;
    TMailMonitor monitor(host, Settings());
    monitor.SetAccounts({stalled, pushed});
    QTRY_COMPARE_WITH_TIMEOUT(monitor.Context().StatusOf(pushed.GUID).Push,
                              QString("Push: waiting for new mail"), 20000);
    monitor.Request(crTick);
    QTRY_COMPARE(silent.Connections(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(host.Statuses.size(), 1, 10000);
    QVERIFY(host.Statuses.first().startsWith(pushed.ItemName + '|'));

    QElapsedTimer alert;
    qint64 checkStarted = -1;
    QObject::connect(&monitor, &TMailMonitor::CheckStarted, &monitor,
                     [&] { checkStarted = alert.elapsed(); });
    // From the moment the message is in the mailbox.
    QVERIFY(!FDovecot.DeliverNew(pushed.ItemName, Message("while stalled")).isEmpty());
    alert.start();
    QTRY_VERIFY_WITH_TIMEOUT(!host.Balloons.isEmpty(), 5000);
    const qint64 took = alert.elapsed();
    qInfo("push alert while another account stalls: %lld ms (its check started at %lld ms)", took,
          checkStarted);
    QVERIFY2(took < 1000, qPrintable(QString::number(took)));
    QVERIFY(host.Balloons.first().contains("while stalled"));
    QCOMPARE(host.NewEmailCount, 1);
    // The stalled check still runs, and a tick meanwhile is skipped.
    QVERIFY(monitor.FullRunning());
    QCOMPARE(silent.Connections(), 1);
    QElapsedTimer stopping;
    stopping.start();
    monitor.Stop();
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
  }

  // A deleted account's matches leave the tray count at once, its status
  // and scan state go, and a check of it still running when it was deleted
  // reports nothing afterwards.
  void deletedAccountLeavesCount() {
    const TAccountItemData kept = Account(false, {"kept"});
    const TAccountItemData deleted = Account(false, {"deleted one", "deleted two"});
    TScriptedServer slowServer(TScript().Send({"+OK ready"}).Hold());
    const TAccountItemData slow = SlowAccount(slowServer.Port());
    TMailSettings settings = Settings();
    settings.Pop3.ReadMs = settings.Pop3.ReplyMs = 700;
    TRecordingHost host;
    TMailMonitor monitor(host, settings);
    QSignalSpy finished(&monitor, &TMailMonitor::CheckFinished);
    monitor.SetAccounts({kept, deleted});
    monitor.Request(crCheckNow);
    QVERIFY(finished.wait(20000));
    QCOMPARE(host.NewEmailCount, 3);

    QElapsedTimer clock;
    clock.start();
    monitor.SetAccounts({kept, slow});
    QTRY_COMPARE(host.NewEmailCount, 1);
    qInfo("deleted account's matches left the count after %lld ms", clock.elapsed());
    QVERIFY(host.Blinking);
    QCOMPARE(monitor.Context().StatusOf(deleted.GUID).Outcome, aoNone);
    // A push announcement of it that comes late checks nothing.
    monitor.RequestAccount(deleted.GUID);
    QVERIFY(monitor.Idle());

    // Deleted while its check runs: nothing of that check reaches the host.
    host.Statuses.clear();
    finished.clear();
    monitor.RequestAccount(slow.GUID);
    QTRY_COMPARE(slowServer.Connections(), 1);
    monitor.SetAccounts({kept});
    QVERIFY(finished.wait(10000));
    QVERIFY2(host.Statuses.isEmpty(), qPrintable(host.Statuses.join('\n')));
    QCOMPARE(monitor.Context().StatusOf(slow.GUID).Outcome, aoNone);
    QCOMPARE(host.NewEmailCount, 1);
  }

  // An account edited to point at another mailbox starts afresh: its
  // matches leave the count and its status goes at once; a new name keeps both.
  void editedAccountStartsAfresh_data() {
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("afresh");
    QTest::newRow("login") << 0 << true;
    QTest::newRow("server port") << 1 << true;
    QTest::newRow("protocol") << 2 << true;
    QTest::newRow("name only") << 3 << false;
  }
  void editedAccountStartsAfresh() {
    QFETCH(int, change);
    QFETCH(bool, afresh);
    TAccountItemData account = Account(false, {"one", "two"});
    TRecordingHost host;
    TMailMonitor monitor(host, Settings());
    QSignalSpy finished(&monitor, &TMailMonitor::CheckFinished);
    monitor.SetAccounts({account});
    monitor.Request(crCheckNow);
    QVERIFY(finished.wait(20000));
    QCOMPARE(host.NewEmailCount, 2);
    const TAccountItemData other = Account(false);
    if (change == 0)
      account.LoginName = other.LoginName;
    if (change == 1)
      account.Port = FDovecot.ImapPort();
    if (change == 2) {
      account.ServerType = asPOP3;
      account.Port = FDovecot.Pop3TlsPort();
    }
    if (change == 3)
      account.ItemName = QStringLiteral("renamed");
    monitor.SetAccounts({account});
    QCoreApplication::processEvents();
    QCOMPARE(host.NewEmailCount, afresh ? 0 : 2);
    QCOMPARE(monitor.Context().StatusOf(account.GUID).Outcome, afresh ? aoNone : aoOk);
  }
};

QTEST_GUILESS_MAIN(TestMonitor)
#include "test_monitor.moc"
