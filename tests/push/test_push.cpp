// Push connections: a delivery into a watched INBOX checks that account alone
// through the monitor, with the same alerts as a timer check; the tray
// count sums every account's latest result; a dropped connection comes back;
// a refused login backs off; a server without IDLE leaves the account alone.
// Where it can, a push check runs on the push connection itself.

#include "core/SettingsFolder.h"
#include "mail/imap/ImapIdleWatcher.h"
#include "mail/monitor/MailMonitor.h"
#include "mail/monitor/PushManager.h"
#include "mail/monitor/QueryEmails.h"
#include "storage/NotifyItems.h"
#include "support/DovecotAccount.h"
#include "support/DovecotServer.h"
#include "support/ImapTestBed.h"
#include "support/RecordingHost.h"
#include "support/ScriptedServer.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <mutex>

namespace {

const QString Password = QStringLiteral("push pass");

QByteArray Message(const QByteArray &subject) {
  return TImapTestBed::Message(subject);
}

// Statuses of one watcher with the time each came, from its thread.
struct TStatusLog {
  mutable std::mutex Mutex;
  QStringList Texts;
  std::vector<qint64> Times;
  QElapsedTimer Clock;
  int NewMail = 0;

  TImapIdleWatcher::TCallbacks Callbacks() {
    Clock.start();
    return {[this] {
              std::lock_guard lock(Mutex);
              ++NewMail;
            },
            [this](const QString &text) {
              std::lock_guard lock(Mutex);
              Texts << text;
              Times.push_back(Clock.elapsed());
            }};
  }
  int Count() const {
    std::lock_guard lock(Mutex);
    return static_cast<int>(Texts.size());
  }
  QString Last() const {
    std::lock_guard lock(Mutex);
    return Texts.isEmpty() ? QString() : Texts.last();
  }
  int Mail() const {
    std::lock_guard lock(Mutex);
    return NewMail;
  }
};

TScript Greeting(const QByteArray &capabilities) {
  return TScript()
      .Send({"* OK IMAP4rev1 ready"})
      .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1 " + capabilities, "$TAG OK done"});
}

TScript LoggedIn(const QByteArray &capabilities) {
  return Greeting(capabilities)
      .ExpectMatch("A\\d+ LOGIN \"user\" \"secret\"", {"$TAG OK logged in"})
      .ExpectMatch("A\\d+ SELECT \"INBOX\"",
                   {"* 1 EXISTS", "* 0 RECENT", "$TAG OK [READ-WRITE] done"});
}

TAccountItemData ScriptedAccount(int port) {
  TAccountItemData account;
  account.GUID = CreateGUID();
  account.ItemName = QStringLiteral("scripted");
  account.HostName = QStringLiteral("127.0.0.1");
  account.Port = port;
  account.ServerType = asIMAP;
  account.Active = true;
  account.ImapIdle = true;
  account.LoginName = QStringLiteral("user");
  account.Password = QStringLiteral("secret");
  return account;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class TestPush : public QObject {
  Q_OBJECT

  TImapTestBed FBed{QStringLiteral("push"), Password};
  TDovecotServer &FDovecot = FBed.Dovecot;

  TMailSettings Settings() const { return FBed.Settings(); }

  TAccountItemData Account(bool push, const QList<QByteArray> &subjects = {}) {
    return FBed.Account(push, subjects, true);
  }

  // The records the memory kept are those a full scan without memory lists.
  void CompareWithFullScan(const TAccountItemData &account, const TScanMemory &memory) {
    TCheckContext fresh(Settings());
    TMessageHeaders full;
    QVERIFY(QueryIMAPHeaders(fresh, account, full, false, nullptr));
    QCOMPARE(memory.Count(), qsizetype(full.size()));
    for (const TMessageHeader &header : full) {
      const TKeptRecord *kept = memory.Record(header.Identity);
      QVERIFY2(kept, qPrintable(header.Subject()));
      for (const auto field : {TRecordTexts::rtUID, TRecordTexts::rtSubject,
                               TRecordTexts::rtSenderName, TRecordTexts::rtSenderAddress})
        QCOMPARE(kept->Texts.Get(field), header.Texts.Get(field));
    }
  }

private slots:
  void initTestCase() {
    qRegisterMetaType<std::optional<int>>();
    QVERIFY2(FBed.Start(), qPrintable(FDovecot.ErrorString()));
  }

  // A delivery checks the pushed account alone; the count sums the latest
  // results of all accounts; deliveries in quick succession end in the right
  // count; accounts deleted take their count and connections at once; the
  // stop ends every connection within the ending budget.
  void deliveryChecksThatAccountAlone() {
    TRecordingHost host;
    TMailMonitor monitor(host, Settings());
    QSignalSpy finished(&monitor, &TMailMonitor::CheckFinished);

    const TAccountItemData pushed = Account(true);
    const TAccountItemData timed = Account(false, {"timed old"});
    const TAccountItemData other = Account(true);
    monitor.SetAccounts({pushed, timed, other});
    QCOMPARE(monitor.PushCount(), size_t(2));
    monitor.Request(crCheckNow);
    QVERIFY(finished.wait(30000));
    QCOMPARE(host.NewEmailCount, 1);

    const TCheckContext &context = monitor.Context();
    const QString waiting = QStringLiteral("Push: waiting for new mail");
    QTRY_COMPARE_WITH_TIMEOUT(context.StatusOf(pushed.GUID).Push, waiting, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(context.StatusOf(other.GUID).Push, waiting, 20000);
    QVERIFY(context.StatusOf(timed.GUID).Push.isEmpty());

    host.Balloons.clear();
    host.Statuses.clear();
    finished.clear();
    QVERIFY(!FDovecot.DeliverNew(pushed.ItemName, Message("pushed one")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(host.Statuses.size(), 1);
    // The "Last check" column: the check's outcome, then the push state.
    QCOMPARE(host.Statuses.first(), pushed.ItemName + "|1 message; Push: waiting for new mail");
    QCOMPARE(host.Balloons, QStringList{"Incoming e-mail!|Sender: pushed one\r\n"});
    QCOMPARE(host.NewEmailCount, 2); // the timed account's one is still counted
    QVERIFY(host.Blinking);

    // Two at once: however the announcements group, the last check sees both.
    QVERIFY(!FDovecot.DeliverNew(pushed.ItemName, Message("pushed two")).isEmpty());
    QVERIFY(!FDovecot.DeliverNew(pushed.ItemName, Message("pushed three")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(host.NewEmailCount, 4, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.Idle(), 20000);
    QCOMPARE(host.NewEmailCount, 4);
    QVERIFY(host.Balloons.last().contains("pushed three"));
    for (const QString &status : std::as_const(host.Statuses))
      QVERIFY2(status.startsWith(pushed.ItemName + '|'), qPrintable(status));

    // The pushed accounts deleted: their matches, connections and states go.
    monitor.SetAccounts({timed});
    QCOMPARE(monitor.PushCount(), size_t(0));
    QTRY_COMPARE(host.NewEmailCount, 1);
    QCOMPARE(context.StatusOf(pushed.GUID).Outcome, aoNone);
    QVERIFY(context.StatusOf(pushed.GUID).Push.isEmpty());

    monitor.SetAccounts({timed, pushed, other});
    QTRY_COMPARE_WITH_TIMEOUT(context.StatusOf(pushed.GUID).Push, waiting, 20000);
    QElapsedTimer stopping;
    stopping.start();
    monitor.Stop();
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(monitor.PushCount(), size_t(0));
  }

  // The first push check, before any check kept a memory, goes on a
  // connection of its own; from then on push checks run on the push
  // connection: the monitor's own clients send nothing, each new message is
  // alerted once (the box ticked), the kept records are a full scan's (also
  // after a message was read elsewhere), and the connection goes on
  // announcing.
  void checkOnThePushConnection() {
    TRecordingHost host;
    TMailMonitor monitor(host, Settings());
    TCheckContext &context = monitor.Context();
    context.AlertOnlyNew = true;
    QSignalSpy finished(&monitor, &TMailMonitor::CheckFinished);
    const TAccountItemData account = Account(true, {"old one", "old two"});
    QVERIFY(!FDovecot.DeliverWithFlags(account.LoginName, Message("read before"), "S").isEmpty());
    monitor.SetAccounts({account});
    const QString waiting = QStringLiteral("Push: waiting for new mail");
    QTRY_COMPARE_WITH_TIMEOUT(context.StatusOf(account.GUID).Push, waiting, 20000);
    const auto commands = [&] { return context.Stats.CommandsSent.Value(); };

    QVERIFY(!FDovecot.DeliverNew(account.LoginName, Message("first new")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.Idle(), 20000);
    QVERIFY(commands() > 0); // LOGIN, SELECT ... on a connection of its own
    QCOMPARE(host.Balloons.size(), 1);
    QVERIFY2(
        host.Balloons[0].endsWith("|Sender: old one\r\nSender: old two\r\nSender: first new\r\n"),
        qPrintable(host.Balloons[0]));
    QCOMPARE(host.NewEmailCount, 3);

    const struct {
      QByteArray Subject;
      int Count;
      bool ReadOldOneFirst;
    } steps[] = {{"second new", 4, false}, {"third new", 4, true}, {"fourth new", 5, false}};
    for (const auto &step : steps) {
      if (step.ReadOldOneFirst) {
        QProcess read;
        read.start("doveadm", {"-c", FDovecot.ConfigFile(), "flags", "add", "-u", account.LoginName,
                               "\\Seen", "mailbox", "INBOX", "subject", "old one"});
        QVERIFY(read.waitForFinished(30000));
        QVERIFY2(read.exitCode() == 0, read.readAllStandardError().constData());
      }
      host.Balloons.clear();
      finished.clear();
      const quint64 before = commands();
      QVERIFY(!FDovecot.DeliverNew(account.LoginName, Message(step.Subject)).isEmpty());
      QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
      QTRY_VERIFY_WITH_TIMEOUT(monitor.Idle(), 20000);
      QCOMPARE(host.Balloons, QStringList{"Incoming e-mail!|Sender: " + step.Subject + "\r\n"});
      QCOMPARE(commands(), before);
      QCOMPARE(host.NewEmailCount, step.Count);
      QCOMPARE(host.Statuses.last(),
               account.ItemName + QStringLiteral("|%1 messages; ").arg(step.Count) + waiting);
      CompareWithFullScan(account, *context.MemoryOf(account.GUID));
      if (QTest::currentTestFailed())
        return;
    }
    QCOMPARE(finished.size(), 1);
  }

  // The conversation of a push check on the push connection, and where it
  // must not run there: the worker is told to check anew, and the push
  // connection goes on (made anew after an error).
  void checkOnConnectionScripted_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("DONE goes with the search, the new UID alone is fetched") << 0;
    QTest::newRow("no UIDPLUS: nothing sent, checked anew") << 1;
    QTest::newRow("memory of another UIDVALIDITY: checked anew") << 2;
    QTest::newRow("search refused: checked anew, connection made anew") << 3;
    QTest::newRow("search dripped: held to a check's bound, checked anew") << 4;
  }
  void checkOnConnectionScripted() {
    QFETCH(int, kind);
    TMailSettings settings;
    settings.IdleRetryFirstMs = 200;
    settings.Imap.OverallMs = 1000; // of a whole check
    const QByteArray header = "From: New <n@example.org>\r\nSubject: new one\r\n\r\n";
    const TScript selected =
        Greeting(kind == 1 ? "IDLE" : "IDLE UIDPLUS")
            .ExpectMatch("A\\d+ LOGIN \"user\" \"secret\"", {"$TAG OK logged in"})
            .ExpectMatch("A\\d+ SELECT \"INBOX\"",
                         {"* 2 EXISTS", "* OK [UIDVALIDITY 7] ok", "* OK [UIDNEXT 7] ok",
                          "$TAG OK [READ-WRITE] done"});
    std::vector<TScript> scripts;
    if (kind == 0)
      scripts.push_back(
          TScript(selected)
              .ExpectMatch("A\\d+ IDLE", {"+ idling"})
              .ExpectContinuation("DONE", {"$TAG OK idle done"})
              .ExpectMatch("A\\d+ UID SEARCH UNSEEN", {"* SEARCH 5 6", "$TAG OK searched"})
              .ExpectMatch(
                  "A\\d+ UID FETCH 6 \\(UID BODY\\.PEEK\\[HEADER\\]\\)",
                  {"* 2 FETCH (UID 6 BODY[HEADER] {" + QByteArray::number(header.size()) + "}",
                   "From: New <n@example.org>", "Subject: new one", "", ")", "$TAG OK fetched"})
              .ExpectMatch("A\\d+ IDLE", {"+ idling", "* 3 EXISTS"})
              .Hold());
    if (kind == 1 || kind == 2)
      scripts.push_back(TScript(selected).ExpectMatch("A\\d+ IDLE", {"+ idling"}).Hold());
    if (kind == 3 || kind == 4) {
      TScript first = TScript(selected)
                          .ExpectMatch("A\\d+ IDLE", {"+ idling"})
                          .ExpectContinuation("DONE", {"$TAG OK idle done"});
      if (kind == 3)
        first.ExpectMatch("A\\d+ UID SEARCH UNSEEN", {"$TAG BAD not now"})
            .ExpectMatch("A\\d+ LOGOUT", {"* BYE", "$TAG OK"});
      else
        first.ExpectMatch("A\\d+ UID SEARCH UNSEEN").SendRaw("* SEARCH").Repeat(" 5", 100);
      scripts.push_back(first);
      scripts.push_back(TScript(selected).ExpectMatch("A\\d+ IDLE", {"+ idling"}).Hold());
    }
    TScriptedServer server(scripts);
    const TAccountItemData account = ScriptedAccount(server.Port());
    TStatusLog log;
    TImapIdleWatcher watcher(settings, account, log.Callbacks());
    watcher.Start();
    QTRY_COMPARE_WITH_TIMEOUT(log.Last(), QString("Push: waiting for new mail"), 10000);

    // What the account's earlier check kept: UID 5 under UIDVALIDITY 7.
    TScanMemory memory;
    memory.Bind(account);
    memory.BeginImap(kind == 2 ? 8 : 7);
    TMessageHeaders kept(1);
    kept[0].SetText(TRecordTexts::rtUID, QStringLiteral("5"));
    kept[0].SetSubject(QStringLiteral("old one"));
    kept[0].SetText(TRecordTexts::rtSenderAddress, QStringLiteral("o@example.org"));
    kept[0].Identity = ImapIdentity(kind == 2 ? 8 : 7, 5);
    memory.Keep(kept);

    TCheckContext checks(settings);
    TMessageHeaders headers;
    TPushCheckJob job{
        account, &memory, [&](TImapClient &client, const TImapMailboxState &selected) {
          return QueryIMAPHeadersOn(checks, client, selected, account, headers, false, memory);
        }};
    bool found = false;
    QElapsedTimer checking;
    checking.start();
    const TPushCheckOutcome outcome = watcher.Channel()->Check(job, found);
    QCOMPARE(outcome, kind == 0 ? poDone : poFallBack);
    if (kind == 4)
      QVERIFY2(checking.elapsed() >= 900 && checking.elapsed() < 5000,
               qPrintable(QString::number(checking.elapsed())));
    if (kind == 0) {
      QVERIFY(found);
      QStringList subjects;
      for (const TMessageHeader &h : headers)
        subjects << h.Subject();
      QCOMPARE(subjects, (QStringList{"old one", "new one"}));
      QCOMPARE(headers[1].Identity, ImapIdentity(7, 6));
      QCOMPARE(memory.Count(), qsizetype(2));
      QCOMPARE(checks.StatusOf(account.GUID).Messages, 2);
      // The EXISTS after the new IDLE: the connection still announces.
      QTRY_COMPARE_WITH_TIMEOUT(log.Mail(), 1, 10000);
      QVERIFY2(server.MaxLinesPerRead() >= 2, "DONE and the search were not sent together");
    }
    if (kind == 1 || kind == 2) {
      QCOMPARE(memory.Count(), qsizetype(1));
      QVERIFY(server.Received().last().endsWith(" IDLE"));
    }
    if (kind == 3 || kind == 4) {
      QCOMPARE(checks.StatusOf(account.GUID).Outcome, aoNone); // left to the check anew
      QTRY_COMPARE_WITH_TIMEOUT(server.Connections(), 2, 10000);
      QTRY_COMPARE_WITH_TIMEOUT(log.Last(), QString("Push: waiting for new mail"), 10000);
      QCOMPARE(memory.Count(), qsizetype(1));
    }
    QCOMPARE(server.Connections(), kind >= 3 ? 2 : 1);
    watcher.Stop();
    // A stopped connection takes no checks.
    QCOMPARE(watcher.Channel()->Check(job, found), poFallBack);
    QVERIFY2(server.Errors().isEmpty(), qPrintable(server.Errors().join('\n')));
  }

  // An announcement while a check runs is not lost: that account is checked
  // once more when the running check ends, however many came meanwhile.
  void pushDuringCheckFollows() {
    TRecordingHost host;
    TMailMonitor monitor(host, Settings());
    QSignalSpy finished(&monitor, &TMailMonitor::CheckFinished);
    const TAccountItemData account = Account(false, {"waiting"});
    monitor.SetAccounts({account});
    monitor.Request(crCheckNow);
    monitor.RequestAccount(account.GUID);
    monitor.RequestAccount(account.GUID);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(monitor.Idle(), 30000);
    QCOMPARE(finished.size(), 2);
    QCOMPARE(host.Statuses.size(), 2);
    QCOMPARE(host.NewEmailCount, 1);
  }

  // Account changes: the box switched off or the account made POP3 ends the
  // connection and its status; switched on starts one; deleted ends it.
  void followsAccountChanges() {
    TCheckContext context(Settings());
    TPushManager push(context);
    TAccountItemData account = Account(true);
    push.Update({account});
    QTRY_VERIFY_WITH_TIMEOUT(!context.StatusOf(account.GUID).Push.isEmpty(), 20000);
    account.ImapIdle = false;
    push.Update({account});
    QCOMPARE(push.Count(), size_t(0));
    QVERIFY(context.StatusOf(account.GUID).Push.isEmpty());
    account.ImapIdle = true;
    push.Update({account});
    QCOMPARE(push.Count(), size_t(1));
    account.ServerType = asPOP3;
    push.Update({account});
    QCOMPARE(push.Count(), size_t(0));
    account.ServerType = asIMAP;
    push.Update({account});
    QCOMPARE(push.Count(), size_t(1));
    push.Update({});
    QCOMPARE(push.Count(), size_t(0));
  }

  // The server ends the connection under the watcher: it reconnects after
  // the first pause and sees the next delivery.
  void droppedConnectionComesBack() {
    TMailSettings settings = Settings();
    settings.IdleRetryFirstMs = 300;
    const TAccountItemData account = Account(true);
    TStatusLog log;
    TImapIdleWatcher watcher(settings, account, log.Callbacks());
    watcher.Start();
    QTRY_COMPARE_WITH_TIMEOUT(log.Last(), QString("Push: waiting for new mail"), 20000);
    QProcess kick;
    kick.start("doveadm", {"-c", FDovecot.ConfigFile(), "kick", account.LoginName});
    QVERIFY(kick.waitForFinished(30000));
    QVERIFY2(kick.exitCode() == 0, kick.readAllStandardError().constData());
    QTRY_VERIFY_WITH_TIMEOUT(log.Last().contains("retrying in 1 s"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(log.Last(), QString("Push: waiting for new mail"), 20000);
    QVERIFY(!FDovecot.DeliverNew(account.LoginName, Message("after the drop")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(log.Mail(), 1, 20000);
  }

  // Exact conversations with a scripted server.
  void scriptedServer_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("IDLE renewed, then EXISTS announced") << 0;
    QTest::newRow("no answer to DONE: reconnected") << 1;
    QTest::newRow("no IDLE offered: the watch ends") << 2;
    QTest::newRow("reconnect (resume, network back) cuts the pause short") << 3;
  }
  void scriptedServer() {
    QFETCH(int, kind);
    TMailSettings settings;
    settings.IdleRenewMs = 300;
    settings.IdleRetryFirstMs = kind == 3 ? 60000 : 200;
    settings.Imap.ReplyMs = kind == 1 ? 500 : 5000;
    std::vector<TScript> scripts;
    if (kind == 0)
      scripts.push_back(LoggedIn("IDLE")
                            .ExpectMatch("A\\d+ IDLE", {"+ idling"})
                            .ExpectContinuation("DONE", {"$TAG OK done"})
                            .ExpectMatch("A\\d+ IDLE", {"+ idling", "* 2 EXISTS", "* 1 RECENT"})
                            .Hold());
    if (kind == 1) {
      scripts.push_back(
          LoggedIn("IDLE").ExpectMatch("A\\d+ IDLE", {"+ idling"}).Expect("DONE").Hold());
      scripts.push_back(LoggedIn("IDLE").ExpectMatch("A\\d+ IDLE", {"+ idling"}).Hold());
    }
    if (kind == 2)
      scripts.push_back(Greeting("")
                            .ExpectMatch("A\\d+ LOGIN \"user\" \"secret\"", {"$TAG OK logged in"})
                            .ExpectMatch("A\\d+ LOGOUT", {"* BYE", "$TAG OK"}));
    if (kind == 3) {
      scripts.push_back(TScript().Send({"* OK IMAP4rev1 ready"}).Close());
      scripts.push_back(LoggedIn("IDLE").ExpectMatch("A\\d+ IDLE", {"+ idling"}).Hold());
    }
    TScriptedServer server(scripts);
    TStatusLog log;
    TImapIdleWatcher watcher(settings, ScriptedAccount(server.Port()), log.Callbacks());
    watcher.Start();
    if (kind == 3) {
      QTRY_VERIFY_WITH_TIMEOUT(log.Last().endsWith("retrying in 60 s"), 10000);
      watcher.Reconnect();
      QTRY_COMPARE_WITH_TIMEOUT(log.Last(), QString("Push: waiting for new mail"), 10000);
      QCOMPARE(server.Connections(), 2);
    }
    if (kind == 0) {
      QTRY_COMPARE_WITH_TIMEOUT(log.Mail(), 1, 10000);
      QCOMPARE(server.Connections(), 1);
    }
    if (kind == 1) {
      QTRY_COMPARE_WITH_TIMEOUT(server.Connections(), 2, 10000);
      QTRY_COMPARE_WITH_TIMEOUT(log.Last(), QString("Push: waiting for new mail"), 10000);
      QCOMPARE(log.Mail(), 0);
    }
    if (kind == 2) {
      QTRY_VERIFY_WITH_TIMEOUT(!watcher.Running(), 10000);
      QCOMPARE(log.Last(), QString("Push: not offered by the server"));
      QCOMPARE(server.Connections(), 1);
    }
    QElapsedTimer stopping;
    stopping.start();
    watcher.Stop();
    QVERIFY(stopping.elapsed() < 1000);
    QVERIFY2(server.Errors().isEmpty(), qPrintable(server.Errors().join('\n')));
  }

  // A refused login is tried again once per pause, and the pauses double;
  // the refusal echoes the secrets, which the status never shows.
  void refusedLoginBacksOff() {
    TMailSettings settings;
    settings.IdleRetryFirstMs = 1000;
    std::vector<TScript> scripts;
    for (int i = 0; i < 3; ++i)
      scripts.push_back(Greeting("IDLE")
                            .ExpectMatch("A\\d+ LOGIN \"user\" \"secret\"",
                                         {"$TAG NO [AUTHENTICATIONFAILED] no user/secret"})
                            .ExpectMatch("A\\d+ LOGOUT", {"* BYE", "$TAG OK"}));
    TScriptedServer server(scripts);
    TStatusLog log;
    TImapIdleWatcher watcher(settings, ScriptedAccount(server.Port()), log.Callbacks());
    watcher.Start();
    QTRY_COMPARE_WITH_TIMEOUT(log.Count(), 3, 15000);
    watcher.Stop();
    QCOMPARE(server.Connections(), 3);
    const QStringList expected{"1 s", "2 s", "4 s"};
    for (int i = 0; i < 3; ++i) {
      QVERIFY2(log.Texts[i].startsWith("Push: Login refused by the server: ") &&
                   log.Texts[i].endsWith("retrying in " + expected[i]),
               qPrintable(log.Texts[i]));
      QVERIFY2(!log.Texts[i].contains("secret") && log.Texts[i].contains("no ***/***"),
               qPrintable(log.Texts[i]));
    }
    // Each try waited its pause (a little slack for the clock).
    QVERIFY2(log.Times[1] - log.Times[0] >= 950,
             qPrintable(QString::number(log.Times[1] - log.Times[0])));
    QVERIFY2(log.Times[2] - log.Times[1] >= 1950,
             qPrintable(QString::number(log.Times[2] - log.Times[1])));
  }
};

QTEST_GUILESS_MAIN(TestPush)
#include "test_push.moc"
