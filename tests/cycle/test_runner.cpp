// Check cycles on the monitor's workers: the same host calls as a cycle run
// in place, each account's in the same order; a stalled server ended at
// once; accounts edited and deleted while a check runs; each account's
// status in user words.

#include "core/SettingsFolder.h"
#include "mail/monitor/CheckCycle.h"
#include "mail/monitor/MailMonitor.h"
#include "storage/NotifyItems.h"
#include "support/DovecotAccount.h"
#include "support/DovecotServer.h"
#include "support/RecordingHost.h"
#include "support/ScriptedServer.h"
#include "support/SmtpSink.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QString Password = QStringLiteral("runner pass");

// One cycle's calls: those before the first account (blinking off, skipped
// files), each account's from its status on, and the balloon, count and
// blinking after the last. Sounds are counted apart: the first account to
// match sounds, and accounts checked side by side match in any order.
struct TCycleCalls {
  QStringList Before;
  QMap<QString, QStringList> Accounts;
  int Sounds = 0;
  QStringList After;
  bool operator==(const TCycleCalls &) const = default;
};

QList<TCycleCalls> SplitCycles(const QStringList &calls) {
  QList<TCycleCalls> cycles;
  QString account;
  for (const QString &call : calls) {
    if (call == QStringLiteral("blink:off")) {
      cycles.append(TCycleCalls());
      account.clear();
    }
    if (cycles.isEmpty())
      qFatal("a call before the first cycle");
    TCycleCalls &cycle = cycles.last();
    const bool after = call == QStringLiteral("balloon") ||
                       call.startsWith(QStringLiteral("count:")) ||
                       call == QStringLiteral("blink:on");
    if (call.startsWith(QStringLiteral("account:")))
      account = call.mid(8);
    if (call == QStringLiteral("sound"))
      ++cycle.Sounds;
    else if (after)
      cycle.After << call;
    else if (account.isEmpty())
      cycle.Before << call;
    else
      cycle.Accounts[account] << call;
  }
  return cycles;
}

char *toString(const TCycleCalls &cycle) {
  QStringList parts{cycle.Before.join(','), QString::number(cycle.Sounds), cycle.After.join(',')};
  for (auto it = cycle.Accounts.begin(); it != cycle.Accounts.end(); ++it)
    parts << it.key() + '=' + it.value().join(',');
  return qstrdup(qPrintable(parts.join(" | ")));
}

QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

QByteArray Message(const QByteArray &from, const QByteArray &subject) {
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\n\r\nHello.\r\n";
}

void AddItem(const QUuid &account, const QString &subject, bool sound, const QString &command,
             bool forward) {
  auto item = TNotifyItemData::Create();
  item->ItemName = subject.isEmpty() ? QStringLiteral("all") : subject;
  item->AccountGUID = account;
  item->Subject = subject;
  item->PopUpBalloon = true;
  item->PlaySound = sound;
  item->RunCommand = !command.isEmpty();
  item->RunCommandString = command;
  item->SendEMail = forward;
  AddNotificationItem(*item);
}

} // namespace

Q_DECLARE_METATYPE(std::optional<int>)

class TestRunner : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FCaFolder;
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  TSmtpSink FSink;
  int FUsers = 0;

  TMailSettings Trusting() const {
    TMailSettings settings;
    settings.ExtraCaFile = FCerts.CaFile;
    return settings;
  }

  TAccountItemData Account(TServerAccountType type, const QList<QByteArray> &messages) {
    return DovecotAccount(FDovecot, QStringLiteral("runner%1").arg(++FUsers), Password, type,
                          messages);
  }

  void PrepareHost(TRecordingHost &host) const {
    host.RealForward = true;
    host.Settings = {"", "me@work.org", "", "Fwd"};
    host.Outgoing.HostName = QStringLiteral("localhost");
    host.Outgoing.Port = FSink.Port();
  }

  // Runs a check of every account until it has delivered its last call.
  static std::optional<int> RunOnWorker(TMailMonitor &monitor, const TAccountSnapshot &accounts) {
    QSignalSpy finished(&monitor, &TMailMonitor::CheckFinished);
    monitor.SetAccounts(accounts);
    monitor.Request(crCheckNow);
    if (!finished.wait(60000))
      qFatal("the check did not finish");
    return finished.first().at(2).value<std::optional<int>>();
  }

private slots:
  void initTestCase() {
    qRegisterMetaType<std::optional<int>>();
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FCaFolder.isValid());
    FCerts = MakeTestCa(FCaFolder.path());
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
    QVERIFY2(FSink.Start(), qPrintable(FSink.ErrorString()));
  }

  void init() {
    QDir items(GetNotificationItemsFolder());
    for (const QString &name : items.entryList(QDir::Files))
      QVERIFY(items.remove(name));
  }

  // Two cycles each: the synchronous cycle and the monitor's, on contexts of
  // their own over the same mailboxes, make the same calls (each account's in
  // the same order, the balloon in list order) and forward the same messages.
  void sameCallsAsInPlace_data() {
    QTest::addColumn<int>("layout");
    QTest::newRow("POP3, balloon and sound") << 0;
    QTest::newRow("IMAP and POP3, commands once per run") << 1;
    QTest::newRow("forwards and a broken notification file") << 2;
  }
  void sameCallsAsInPlace() {
    QFETCH(int, layout);
    TAccountSnapshot accounts;
    accounts.push_back(
        Account(asPOP3, {Message("Anna <a@x.org>", "One"), Message("bob@y.org", "Two")}));
    if (layout >= 1)
      accounts.push_back(Account(asIMAP, {Message("Cy <c@z.org>", "Three")}));
    // Global items claim first: with forwarding, the catch-all leaves "Three"
    // to the account's own item.
    AddItem(EmptyGUID, layout == 2 ? QStringLiteral("Two") : QString(), true,
            layout >= 1 ? QStringLiteral("/bin/true") : QString(), false);
    if (layout == 2) {
      AddItem(accounts[1].GUID, QStringLiteral("Three"), false, QString(), true);
      QFile broken(GetNotificationItemsFolder() + QStringLiteral("zz-bad.vdrni"));
      QVERIFY(broken.open(QIODevice::WriteOnly));
      broken.write("[Paremeters]\nItem GUID={nonsense}\n");
      broken.close();
    }

    TRecordingHost inPlace;
    inPlace.MarkAccounts = true;
    PrepareHost(inPlace);
    TCheckContext inPlaceContext(Trusting());
    const int sentBefore = FSink.Messages().size();
    std::optional<int> inPlaceTotals[2];
    for (auto &total : inPlaceTotals)
      total = CheckEmails(inPlaceContext, inPlace, accounts);
    // Forwards happen once per message and run.
    const int sentInPlace = int(inPlace.Forwards.size());
    QCOMPARE(sentInPlace, layout == 2 ? 1 : 0);
    QCOMPARE(inPlace.Skipped.size(), layout == 2 ? 2 : 0); // once per cycle

    TRecordingHost onWorker;
    onWorker.MarkAccounts = true;
    PrepareHost(onWorker);
    TMailMonitor monitor(onWorker, Trusting());
    for (const auto &total : inPlaceTotals)
      QCOMPARE(RunOnWorker(monitor, accounts), total);
    // The worker forwards itself: the host's hook is not called there.
    QStringList expected = inPlace.Calls;
    expected.removeAll(QStringLiteral("forward"));
    const QList<TCycleCalls> cycles = SplitCycles(onWorker.Calls);
    QCOMPARE(cycles.size(), 2);
    QCOMPARE(cycles, SplitCycles(expected));
    QCOMPARE(onWorker.Balloons, inPlace.Balloons);
    QCOMPARE(onWorker.Commands, inPlace.Commands);
    QCOMPARE(Sorted(onWorker.CommandSubjects), Sorted(inPlace.CommandSubjects));
    QCOMPARE(onWorker.Skipped, inPlace.Skipped);
    QCOMPARE(Sorted(onWorker.Statuses), Sorted(inPlace.Statuses));
    QCOMPARE(onWorker.Warnings, inPlace.Warnings);
    QVERIFY(FSink.WaitForMessages(sentBefore + 2 * sentInPlace));
    QCOMPARE(FSink.Messages().size() - sentBefore, 2 * sentInPlace);
  }

  // A server that accepts and never answers: a tick while the check runs
  // is skipped; Stop() ends the check well within a second, and nothing of
  // the ended cycle reaches the host afterwards.
  void stalledServerEndsAtOnce() {
    TScriptedServer silent(TScript().Hold());
    TAccountItemData account;
    account.GUID = CreateGUID();
    account.ItemName = QStringLiteral("silent");
    account.HostName = QStringLiteral("127.0.0.1");
    account.Port = silent.Port();
    account.ServerType = asIMAP;
    TRecordingHost host;
    TMailMonitor monitor(host);
    QSignalSpy started(&monitor, &TMailMonitor::CheckStarted);
    QSignalSpy finished(&monitor, &TMailMonitor::CheckFinished);
    monitor.SetAccounts({account});
    monitor.Request(crCheckNow);
    QTRY_COMPARE(silent.Connections(), 1);
    QVERIFY(monitor.FullRunning());
    monitor.Request(crTick);
    QElapsedTimer timer;
    timer.start();
    monitor.Stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(monitor.Idle());
    QCoreApplication::processEvents();
    QCOMPARE(started.size(), 1);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(silent.Connections(), 1);
    QVERIFY(!host.Calls.contains(QStringLiteral("count:0")));
    QVERIFY(host.Statuses.isEmpty());
  }

  // Records edited and deleted while a check holds them on a slow server:
  // the running check works on its copies; the deleted account reports
  // nothing more; the edit is in force next time.
  void accountsEditedDuringCheck() {
    // One server each: the accounts are checked side by side.
    TScriptedServer slow(TScript().Send({"+OK ready"}).Hold());
    TScriptedServer slowToo(TScript().Send({"+OK ready"}).Hold());
    auto record = std::make_unique<TAccountItemData>();
    record->GUID = CreateGUID();
    record->ItemName = QStringLiteral("edited");
    record->HostName = QStringLiteral("127.0.0.1");
    record->Port = slow.Port();
    record->ServerType = asPOP3;
    record->LoginName = QStringLiteral("user");
    record->Password = QStringLiteral("secret");
    auto doomed = std::make_unique<TAccountItemData>(*record);
    doomed->GUID = CreateGUID();
    doomed->ItemName = QStringLiteral("deleted");
    doomed->Port = slowToo.Port();

    const TAccountItemData good = Account(asPOP3, {Message("a@x.org", "Fine")});
    TRecordingHost host;
    TMailSettings settings = Trusting();
    settings.Pop3.ReadMs = settings.Pop3.ReplyMs = 1500;
    TMailMonitor monitor(host, settings);
    QSignalSpy finished(&monitor, &TMailMonitor::CheckFinished);
    monitor.SetAccounts({*record, *doomed});
    monitor.Request(crCheckNow);
    QTRY_COMPARE(slow.Connections(), 1);
    QTRY_COMPARE(slowToo.Connections(), 1);
    record->HostName = good.HostName;
    record->Port = good.Port;
    record->Security = good.Security;
    record->SSLMethod = good.SSLMethod;
    record->LoginName = good.LoginName;
    record->Password = good.Password;
    const QUuid doomedGuid = doomed->GUID;
    doomed.reset();
    monitor.SetAccounts({*record});
    QVERIFY(finished.wait(20000));
    QCOMPARE(host.Statuses.size(), 1);
    QVERIFY2(host.Statuses[0].startsWith("edited|No answer from the server within 2 s"),
             qPrintable(host.Statuses[0]));
    QCOMPARE(monitor.Context().StatusOf(doomedGuid).Outcome, aoNone);

    host.Statuses.clear();
    QCOMPARE(RunOnWorker(monitor, {*record}), std::optional<int>(1));
    QCOMPARE(host.Statuses, QStringList{"edited|1 message"});
  }

  // Each account's status in the user's words, from real servers.
  void statusInUserWords_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("status");
    QTest::newRow("good account") << 0 << "1 message";
    QTest::newRow("wrong password") << 1 << "Login refused by the server: ";
    QTest::newRow("refused connection") << 2 << "Connection refused";
    QTest::newRow("certificate for another host") << 3 << "Certificate not trusted: ";
  }
  void statusInUserWords() {
    QFETCH(int, kind);
    QFETCH(QString, status);
    TAccountItemData account = Account(asIMAP, {Message("a@x.org", "Status")});
    std::unique_ptr<TScriptedServer> other;
    if (kind == 1)
      account.Password = QStringLiteral("wrong");
    if (kind == 2) {
      // A port nobody listens on: taken from a server that is gone again.
      account.Port = TScriptedServer(TScript()).Port();
      account.Security = asNone;
    }
    if (kind == 3) {
      other = std::make_unique<TScriptedServer>(TScript().Hold(),
                                                TScriptedTls{FCerts.OtherCert, FCerts.OtherKey});
      account.Port = other->Port();
    }
    TRecordingHost host;
    TCheckContext context(Trusting());
    CheckEmails(context, host, {account});
    QCOMPARE(host.Statuses.size(), 1);
    const QString shown = host.Statuses.first().section(QLatin1Char('|'), 1);
    QVERIFY2(shown.startsWith(status), qPrintable(shown));
    QVERIFY2(!shown.contains(Password) && !shown.contains(QStringLiteral("wrong")),
             qPrintable(shown));
    QCOMPARE(context.StatusOf(account.GUID).Outcome, kind == 0 ? aoOk : aoFailed);
  }
};

QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
