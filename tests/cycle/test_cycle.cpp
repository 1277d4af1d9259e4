// Whole check cycles against real servers started here (Dovecot for POP3 and
// IMAP, aiosmtpd for forwarding), through a host that records what the tray
// program would show or do.

#include "core/SettingsFolder.h"
#include "mail/monitor/CheckCycle.h"
#include "mail/monitor/KnownMessageList.h"
#include "mail/monitor/QueryEmails.h"
#include "mail/scan/ScanMemory.h"
#include "mail/transport/MailStream.h"
#include "storage/NotifyItems.h"
#include "support/DovecotAccount.h"
#include "support/DovecotServer.h"
#include "support/RecordingHost.h"
#include "support/ScriptedServer.h"
#include "support/SmtpSink.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Password = QStringLiteral("cycle pass");

QByteArray Message(const QByteArray &from, const QByteArray &subject,
                   const QByteArray &extra = {}) {
  return "From: " + from + "\r\nTo: me@example.org\r\n" + extra + "Subject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nHello.\r\n"
         ".A line with a leading dot.\r\n";
}

// Records the subjects its commands run for; the command of the message
// numbered KillAt ends the process as kill -9 would, right after it started.
struct TSubjectHost : TRecordingHost {
  QStringList Subjects;
  int KillAt = 0;
  void RunCommand(const QString &command, const TCommandMessage &message) override {
    TRecordingHost::RunCommand(command, message);
    Subjects << message.Subject;
    if (Subjects.size() == KillAt)
      ::raise(SIGKILL);
  }
};

struct TItemSettings {
  QString Sender;
  QString Subject;
  bool Balloon = true;
  bool Sound = false;
  QString Command;
  bool Forward = false;
};

} // namespace

class TestCycle : public QObject {
  Q_OBJECT

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FCaFolder;
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  int FUsers = 0;
  std::vector<std::unique_ptr<TAccountItemData>> FAccounts;
  TAccountList FUsed;
  std::unique_ptr<TCheckContext> FContext;

  // A fresh Dovecot user with the given messages (unseen) and an account for it.
  TAccountItemData &Account(TServerAccountType type, const QList<QByteArray> &messages) {
    FAccounts.push_back(std::make_unique<TAccountItemData>(DovecotAccount(
        FDovecot, QStringLiteral("cycle%1").arg(++FUsers), Password, type, messages)));
    return *FAccounts.back();
  }

  void UseAccounts(const QList<TAccountItemData *> &accounts) {
    FUsed = TAccountList(accounts.begin(), accounts.end());
  }

  // A cycle over the accounts in use, as they are now.
  std::optional<int> Check(TCheckHost &host) {
    TAccountSnapshot snapshot;
    for (const TAccountItemData *account : FUsed)
      snapshot.push_back(*account);
    return CheckEmails(*FContext, host, snapshot);
  }

  // A fresh program run: what is known comes from the message records.
  void Restart() {
    FContext = std::make_unique<TCheckContext>();
    FContext->Settings.ExtraCaFile = FCerts.CaFile;
    FContext->RecordsFolder = GetMessageRecordsFolder();
  }
  TKnownMessageList &Handled(const TAccountItemData &account) {
    return FContext->RecordsOf(account.GUID)->Handled;
  }

  static void AddItem(const QUuid &accountGuid, const TItemSettings &settings) {
    auto item = TNotifyItemData::Create();
    item->ItemName = settings.Subject + settings.Sender;
    item->AccountGUID = accountGuid;
    item->Sender = settings.Sender;
    item->Subject = settings.Subject;
    item->PopUpBalloon = settings.Balloon;
    item->PlaySound = settings.Sound;
    item->RunCommand = !settings.Command.isEmpty();
    item->RunCommandString = settings.Command;
    item->SendEMail = settings.Forward;
    AddNotificationItem(*item);
  }

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FCaFolder.isValid());
    FCerts = MakeTestCa(FCaFolder.path());
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
  }

  void init() {
    // Every test starts like a fresh program run with no notification items.
    Restart();
    QDir items(GetNotificationItemsFolder());
    for (const QString &name : items.entryList(QDir::Files))
      QVERIFY(items.remove(name));
    FUsed.clear();
  }

  // In-program alerts repeat every cycle; commands run once per message, also
  // across a restart.
  void alertsRepeatOnceOnlyActionsDoNot() {
    TAccountItemData &pop =
        Account(asPOP3, {Message("Anna <anna@x.org>", "One"), Message("bob@y.org", "Two"),
                         Message("Carl <carl@z.org>", "Three")});
    UseAccounts({&pop});
    AddItem(EmptyGUID, {"", "", true, true, "/bin/true", false});

    TRecordingHost host;
    for (int cycle = 1; cycle <= 3; ++cycle) {
      host.Calls.clear();
      host.Balloons.clear();
      QCOMPARE(Check(host), std::optional<int>(3));
      QCOMPARE(host.Calls.first(), QString("blink:off"));
      QCOMPARE(host.Balloons,
               QStringList{"Incoming e-mails!|Anna: One\r\nbob@y.org: Two\r\nCarl: Three\r\n"});
      QCOMPARE(host.NewEmailCount, 3);
      QVERIFY(host.Blinking);
      QCOMPARE(host.Calls.count("sound"), 1);
      QCOMPARE(host.Commands.size(), 3); // all from the first cycle
      QCOMPARE(Handled(pop).Count(), 3);
    }
    Restart();
    QCOMPARE(Check(host), std::optional<int>(3));
    QCOMPARE(host.Commands.size(), 3);
    QCOMPARE(host.NewEmailCount, 3);
  }

  // With "Alert only about new e-mails", the balloon and the sound leave out
  // what an earlier check (or run) alerted about; the count and the blinking
  // do not. A new message is new by its identity, whatever its subject.
  void onlyNewMessagesAlert() {
    TAccountItemData &imap =
        Account(asIMAP, {Message("Anna <anna@x.org>", "One"), Message("bob@y.org", "Two")});
    UseAccounts({&imap});
    AddItem(EmptyGUID, {"", "", true, true, "", false});
    FContext->AlertOnlyNew = true;

    TRecordingHost host;
    QCOMPARE(Check(host), std::optional<int>(2));
    QCOMPARE(host.Balloons, QStringList{"Incoming e-mails!|Anna: One\r\nbob@y.org: Two\r\n"});
    QCOMPARE(host.Calls.count("sound"), 1);

    host = TRecordingHost();
    QCOMPARE(Check(host), std::optional<int>(2));
    QCOMPARE(host.Balloons, QStringList());
    QCOMPARE(host.Calls.count("sound"), 0);
    QCOMPARE(host.NewEmailCount, 2);
    QVERIFY(host.Blinking);

    QVERIFY(!FDovecot.DeliverNew(imap.ItemName, Message("Carl <carl@z.org>", "One")).isEmpty());
    host = TRecordingHost();
    QCOMPARE(Check(host), std::optional<int>(3));
    QCOMPARE(host.Balloons, QStringList{"Incoming e-mail!|Carl: One\r\n"});
    QCOMPARE(host.Calls.count("sound"), 1);
    QCOMPARE(host.NewEmailCount, 3);

    Restart();
    FContext->AlertOnlyNew = true;
    host = TRecordingHost();
    QCOMPARE(Check(host), std::optional<int>(3));
    QCOMPARE(host.Balloons, QStringList());
    QCOMPARE(host.Calls.count("sound"), 0);
    QCOMPARE(host.NewEmailCount, 3);

    // Switched off, every check alerts about all of them again.
    FContext->AlertOnlyNew = false;
    host = TRecordingHost();
    QCOMPARE(Check(host), std::optional<int>(3));
    QCOMPARE(host.Balloons.size(), 1);
    QCOMPARE(host.Balloons.first().count(QStringLiteral("\r\n")), 3);
  }

  // One message is one balloon line, whatever line breaks its decoded
  // sender and subject hold, the Unicode ones (U+2028, U+2029, U+0085) too.
  void balloonLinesStayLines() {
    TAccountItemData &pop =
        Account(asPOP3, {Message("=?utf-8?q?Anna=E2=80=A8Smith?= <anna@x.org>",
                                 "=?utf-8?q?One=E2=80=A8two=E2=80=A9three=C2=85four=0D=0Afive?=")});
    UseAccounts({&pop});
    AddItem(EmptyGUID, {"", "", true, false, "", false});
    TRecordingHost host;
    QCOMPARE(Check(host), std::optional<int>(1));
    QCOMPARE(host.Balloons,
             QStringList{"Incoming e-mail!|Anna Smith: One two three four  five\r\n"});
  }

  // Global items claim first; the account's own item only gets what is left.
  void globalItemsClaimFirst() {
    TAccountItemData &imap =
        Account(asIMAP, {Message("anna@x.org", "Invoice 7"), Message("anna@x.org", "Lunch")});
    UseAccounts({&imap});
    AddItem(imap.GUID, {"", "invoice", false, false, "/account/item", false});
    AddItem(EmptyGUID, {"", "INVOICE", true, false, "/global/item", false});

    TRecordingHost host;
    QCOMPARE(Check(host), std::optional<int>(2));
    QCOMPARE(host.NewEmailCount, 1);
    QCOMPARE(host.Commands, QStringList{"/global/item"});
    QCOMPARE(host.Balloons, QStringList{"Incoming e-mail!|anna@x.org: Invoice 7\r\n"});
  }

  // A subject is no identity: messages with one subject, in one account or
  // two, each get the once-only actions once.
  void oneSubjectManyMessages() {
    TAccountItemData &first =
        Account(asPOP3, {Message("a@x.org", "Report"), Message("b@x.org", "Report")});
    TAccountItemData &second =
        Account(asIMAP, {Message("c@x.org", "Report"), Message("d@x.org", "Other")});
    UseAccounts({&first, &second});
    AddItem(EmptyGUID, {"", "", false, false, "/run/me", false});

    TRecordingHost host;
    QCOMPARE(Check(host), std::optional<int>(4));
    QCOMPARE(host.NewEmailCount, 4);
    QCOMPARE(host.Commands.size(), 4);
    QVERIFY(host.Balloons.isEmpty());
    QVERIFY(host.Blinking);

    host.Commands.clear();
    QCOMPARE(Check(host), std::optional<int>(4));
    QVERIFY(host.Commands.isEmpty());
  }

  // A failing account adds nothing and does not stop the others; an outgoing
  // (SMTP) account in the list is skipped; the total counts every message found.
  void failingAndForeignAccounts() {
    QList<QByteArray> seven;
    for (int i = 1; i <= 7; ++i)
      seven << Message("a@x.org", "Message " + QByteArray::number(i));
    TAccountItemData &broken = Account(asIMAP, {Message("z@x.org", "Never seen")});
    broken.Password = QStringLiteral("wrong");
    TAccountItemData &smtp = Account(asSMTP, {Message("z@x.org", "Not scanned")});
    TAccountItemData &pop = Account(asPOP3, seven);
    TAccountItemData &strange = Account(asPOP3, {Message("z@x.org", "Strange type")});
    strange.ServerType = static_cast<TServerAccountType>(7);
    UseAccounts({&broken, &smtp, &pop, &strange});
    AddItem(EmptyGUID, {"", "", true, false, "", false});

    TRecordingHost host;
    QCOMPARE(Check(host), std::optional<int>(7));
    QCOMPARE(host.NewEmailCount, 7);
    QCOMPARE(Handled(pop).Count(), 7);
    QCOMPARE(Handled(broken).Count(), 0);
    QCOMPARE(Handled(smtp).Count(), 0);
  }

  // Messages without a subject still get their once-only actions just once,
  // and odd or empty messages neither hide the others nor fail the scan.
  void messagesWithoutSubjectAndOddMessages() {
    const QByteArray noSubject1 = "From: a@x.org\r\nTo: me@example.org\r\n\r\nOne\r\n";
    const QByteArray noSubject2 = "From: b@x.org\r\nTo: me@example.org\r\n\r\nTwo\r\n";
    const QByteArray malformed = "this line is no header field\r\nSubject: Odd\r\n\r\nBody\r\n";
    for (const TServerAccountType type : {asPOP3, asIMAP}) {
      Restart();
      TAccountItemData &account = Account(
          type, {noSubject1, QByteArray(), malformed, noSubject2, Message("c@x.org", "Fine")});
      UseAccounts({&account});
      QDir items(GetNotificationItemsFolder());
      for (const QString &name : items.entryList(QDir::Files))
        QVERIFY(items.remove(name));
      AddItem(EmptyGUID, {"", "", false, false, "/run/me", true});

      // Forwarding changes the message's To and subject; the message must
      // still be known by its header as retrieved.
      TRecordingHost host;
      host.Settings = {"", "me@work.org", "", "Vandrel"};
      QCOMPARE(Check(host), std::optional<int>(5));
      QCOMPARE(host.Commands.size(), 5);
      QCOMPARE(host.Forwards.size(), 5);
      QCOMPARE(Check(host), std::optional<int>(5));
      QCOMPARE(host.Commands.size(), 5);
      QCOMPARE(host.Forwards.size(), 5);
      QCOMPARE(host.NewEmailCount, 5);
    }
  }

  // A message the server will not give whole keeps the identity of its
  // header (its subject, or a digest of the header without one): the command
  // runs and the forward fails in the first cycle only, and nothing is sent.
  void refusedWholeMessageIsKnownAndNotForwarded_data() {
    QTest::addColumn<QByteArrayList>("header");
    QTest::newRow("subject") << QByteArrayList{"From: Anna <anna@x.org>", "To: me@example.org",
                                               "Subject: Locked"};
    QTest::newRow("no subject") << QByteArrayList{"From: Anna <anna@x.org>", "To: me@example.org",
                                                  "X-Id: 42"};
  }
  void refusedWholeMessageIsKnownAndNotForwarded() {
    QFETCH(QByteArrayList, header);
    const auto scan = [&] {
      return TScript()
          .Send({"+OK ready"})
          .Expect("CAPA", {"+OK", "TOP", "USER", "."})
          .Expect("USER user", {"+OK"})
          .Expect("PASS secret", {"+OK"})
          .Expect("STAT", {"+OK 1 300"})
          // The account's memory asks for the ids; without them every
          // check reads the header again.
          .Expect("UIDL", {"-ERR no ids here"})
          .Expect("TOP 1 0", QByteArrayList{"+OK"} + header + QByteArrayList{"", "."});
    };
    TScriptedServer pop({scan().Expect("RETR 1", {"-ERR message locked"}).Expect("QUIT", {"+OK"}),
                         scan().Expect("QUIT", {"+OK"})});
    TSmtpSink sink;
    QVERIFY2(sink.Start({FCerts.ServerCert, FCerts.ServerKey, "sender", "smtp pass"}),
             qPrintable(sink.ErrorString()));

    auto account = std::make_unique<TAccountItemData>();
    account->GUID = CreateGUID();
    account->ItemName = QStringLiteral("refusing");
    account->HostName = QStringLiteral("127.0.0.1");
    account->ServerType = asPOP3;
    account->Port = pop.Port();
    account->Security = asNone;
    account->SSLMethod = sslvSSLv23;
    account->LoginName = QStringLiteral("user");
    account->Password = QStringLiteral("secret");
    UseAccounts({account.get()});
    FAccounts.push_back(std::move(account));
    AddItem(EmptyGUID, {"", "", false, false, "/run/me", true});

    TRecordingHost host;
    host.RealForward = true;
    host.Settings = {"me@home.org", "me@work.org", "", ""};
    host.Outgoing.HostName = QStringLiteral("localhost");
    host.Outgoing.Port = sink.Port();
    host.Outgoing.Security = asSSLTLS;
    host.Outgoing.SSLMethod = sslvSSLv23;
    host.Outgoing.LoginName = QStringLiteral("sender");
    host.Outgoing.Password = QStringLiteral("smtp pass");

    const QStringList failed{"ERROR: The message could not be retrieved from the server"};
    for (int cycle = 1; cycle <= 2; ++cycle) {
      QCOMPARE(Check(host), std::optional<int>(1));
      QCOMPARE(host.NewEmailCount, 1);
      QCOMPARE(host.Commands, QStringList{"/run/me"});
      QCOMPARE(host.Forwards.size(), 1);
      QCOMPARE(host.Warnings, failed);
      QCOMPARE(Handled(*FAccounts.back()).Count(), 1);
    }
    QVERIFY(pop.WaitFinished());
    QCOMPARE(pop.Errors(), QStringList());
    QCOMPARE(pop.Received().count("RETR 1"), 1);
    QCOMPARE(pop.Connections(), 2);
    QVERIFY(sink.Messages().isEmpty());
  }

  // Without forwarding a scan keeps no message objects; every message, one
  // without a subject too, is known by its identity.
  void scanWithoutForwardingKeepsNoMessages() {
    const QByteArray noSubject = "From: a@x.org\r\nTo: me@example.org\r\n\r\nOne\r\n";
    TAccountItemData &pop = Account(asPOP3, {noSubject, Message("c@x.org", "Fine")});
    UseAccounts({&pop});
    AddItem(EmptyGUID, {"", "", false, false, "/run/me", false});

    // With a memory, as a check scans: the identities are the UIDLs.
    TScanMemory memory;
    TMessageHeaders headers;
    QVERIFY(QueryPOP3Headers(*FContext, pop, headers, false, &memory));
    QCOMPARE(headers.size(), size_t(2));
    QVERIFY(!headers[0].IdMessage && !headers[1].IdMessage);
    QVERIFY(headers[0].Identity != 0 && headers[1].Identity != 0);
    QVERIFY(headers[0].Identity != headers[1].Identity);

    TRecordingHost host;
    for (int cycle = 1; cycle <= 2; ++cycle) {
      QCOMPARE(Check(host), std::optional<int>(2));
      QCOMPARE(host.Commands.size(), 2); // both from the first cycle
      QCOMPARE(Handled(pop).Items(),
               (std::vector<TMessageIdentity>{headers[0].Identity, headers[1].Identity}));
    }
  }

  // A kill between a command and the save of its record: the next start
  // runs that one message's command again (the record errs towards
  // repeating, never towards skipping) and no other.
  void killAfterCommandLosesOneRecordAtMost() {
#if defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer does not follow a forked child of a process with threads");
#endif
    TAccountItemData &pop = Account(asPOP3, {Message("a@x.org", "One"), Message("b@x.org", "Two"),
                                             Message("c@x.org", "Three")});
    UseAccounts({&pop});
    AddItem(EmptyGUID, {"", "", false, false, "/run/me", false});
    // The cycle runs in place, on this thread alone: a forked copy may run it.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
      TSubjectHost host;
      host.KillAt = 2;
      Check(host);
      ::_exit(0); // not reached: the second command kills the process
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    Restart();
    TSubjectHost host;
    QCOMPARE(Check(host), std::optional<int>(3));
    QCOMPARE(host.Subjects, (QStringList{"Two", "Three"}));
    Restart();
    TSubjectHost again;
    QCOMPARE(Check(again), std::optional<int>(3));
    QCOMPARE(again.Subjects, QStringList());
  }

  void noAccounts() {
    AddItem(EmptyGUID, {"", "", true, true, "/x", false});
    TRecordingHost host;
    host.NewEmailCount = 5;
    QCOMPARE(Check(host), std::optional<int>(0));
    QCOMPARE(host.Calls, (QStringList{"blink:off", "count:0"}));
  }

  // A notification file that cannot be loaded is reported once per cycle
  // (although the cycle reads the files several times) and the others apply.
  void badNotificationFileIsSkipped() {
    TAccountItemData &pop = Account(asPOP3, {Message("a@x.org", "Hi")});
    UseAccounts({&pop});
    AddItem(EmptyGUID, {"", "", true, false, "", false});
    const QString bad = GetNotificationItemsFolder() + QStringLiteral("bad.vdrni");
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Paremeters]\nAccount item GUID=not a guid\n");
    file.close();

    TRecordingHost host;
    QCOMPARE(Check(host), std::optional<int>(1));
    QCOMPARE(host.Skipped, QStringList{bad});
    QCOMPARE(host.NewEmailCount, 1);
  }

  // Forwarding for real through aiosmtpd: the message is fetched whole from
  // IMAP and arrives with the new From, To, CC and subject, once per run.
  void forwardsThroughSmtp() {
    TSmtpSink sink;
    QVERIFY2(sink.Start({FCerts.ServerCert, FCerts.ServerKey, "sender", "smtp pass"}),
             qPrintable(sink.ErrorString()));
    TAccountItemData &imap = Account(
        asIMAP, {Message("Anna Example <anna@x.org>", "Quarterly numbers", "Cc: boss@x.org\r\n")});
    UseAccounts({&imap});
    AddItem(imap.GUID, {"anna", "", true, false, "", true});

    TRecordingHost host;
    host.RealForward = true;
    host.Settings = {"me@home.org", "me@work.org", "me@phone.org", "Vandrel"};
    host.Outgoing.HostName = QStringLiteral("localhost");
    host.Outgoing.Port = sink.Port();
    host.Outgoing.Security = asSSLTLS;
    host.Outgoing.SSLMethod = sslvSSLv23;
    host.Outgoing.LoginName = QStringLiteral("sender");
    host.Outgoing.Password = QStringLiteral("smtp pass");

    QCOMPARE(Check(host), std::optional<int>(1));
    QVERIFY2(host.Warnings.isEmpty(), qPrintable(host.Warnings.join('\n')));
    QVERIFY(sink.WaitForMessages(1));
    const TReceivedMail mail = sink.Messages().first();
    QCOMPARE(mail.MailFrom, QString("me@home.org"));
    QCOMPARE(mail.RcptTos, (QStringList{"me@work.org", "me@phone.org"}));
    QVERIFY(mail.Data.contains("Subject: Vandrel - Quarterly numbers\r\n"));
    QVERIFY(mail.Data.contains("From: Anna Example <me@home.org>\r\n"));
    QVERIFY(mail.Data.contains("Cc: boss@x.org\r\n"));
    QVERIFY(mail.Data.endsWith("\r\n\r\nHello.\r\n.A line with a leading dot.\r\n"));

    QCOMPARE(Check(host), std::optional<int>(1));
    QCOMPARE(host.NewEmailCount, 1);
    QCOMPARE(sink.Messages().size(), 1);
  }

  // A forward that fails shows one warning per message. While the warning is
  // open (events run), a second check is skipped and changes nothing.
  void failedForwardAndNestedCheck() {
    TAccountItemData &pop =
        Account(asPOP3, {Message("a@x.org", "First"), Message("b@x.org", "Second")});
    UseAccounts({&pop});
    AddItem(EmptyGUID, {"", "", true, false, "", true});

    TRecordingHost host;
    host.RealForward = true;
    host.Settings = {"", "me@work.org", "", ""}; // outgoing host left empty
    QStringList nested;
    host.DuringWarning = [&] {
      QVERIFY(FContext->InProgress());
      nested << (Check(host) ? QStringLiteral("ran") : QStringLiteral("skipped"));
    };
    QCOMPARE(Check(host), std::optional<int>(2));
    QCOMPARE(host.Warnings.size(), 2);
    QVERIFY(host.Warnings.first().startsWith("ERROR: "));
    QCOMPARE(nested, (QStringList{"skipped", "skipped"}));
    QCOMPARE(host.Calls.count("blink:off"), 1);
    QCOMPARE(Handled(pop).Count(), 2);
    QVERIFY(!FContext->InProgress());

    // Known by now: no second attempt.
    QCOMPARE(Check(host), std::optional<int>(2));
    QCOMPARE(host.Warnings.size(), 2);
  }
};

QTEST_GUILESS_MAIN(TestCycle)
#include "test_cycle.moc"
