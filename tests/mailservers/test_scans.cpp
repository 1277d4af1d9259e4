// The change-driven scans against the test Dovecot (which offers ESEARCH):
// the same records and flags as the per-message scan, and the right records
// after each kind of change between two checks, with a header fetched only
// for a message not read before.

#include "core/Error.h"
#include "mail/imap/ImapClient.h"
#include "mail/message/MailMessage.h"
#include "mail/monitor/KnownMessageList.h"
#include "mail/monitor/QueryEmails.h"
#include "mail/scan/ScanMemory.h"
#include "mail/scan/ScanQueue.h"
#include "mail/transport/MailStream.h"
#include "support/DovecotServer.h"
#include "support/RecordingProxy.h"
#include "support/TempHome.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const QString Password = QStringLiteral("pw");

QByteArray Message(int number, const QByteArray &subject) {
  return "From: Sender " + QByteArray::number(number) + " <s" + QByteArray::number(number) +
         "@example.org>\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <" +
         QByteArray::number(number) + "@scan.test>\r\n\r\nbody " + QByteArray::number(number) +
         "\r\n";
}

// The fields a record is compared on, as one text per record.
QStringList Records(const TMessageHeaders &headers) {
  QStringList result;
  for (const TMessageHeader &h : headers)
    result << QStringList{h.UID(), h.SenderName(), h.SenderAddress(), h.Subject(),
                          QString::number(h.Identity, 16)}
                  .join('|');
  return result;
}

// One command and its answer, raising on a refusal.
void Command(TImapClient &client, const QByteArray &command) {
  const TImapResponse reply = client.ReadTagged(client.SendCommand(command));
  if (reply.Status != "OK")
    throw TMailError(QString::fromLatin1(command + " refused: " + reply.Text));
}

// The per-message scan as it was before the search: FETCH n (FLAGS) for every
// message, and for each unseen one FETCH n (RFC822.HEADER) and a STORE that
// puts its flags back. The reference the new scan must agree with.
TMessageHeaders LiteralScan(TCheckContext &context, const TAccountItemData &account) {
  TImapClient client(context, account);
  client.Connect();
  const TImapMailboxState box =
      client.ReadSelect(client.SendSelect(QStringLiteral("INBOX"), false));
  if (!box.Ok)
    throw TMailError(QStringLiteral("SELECT refused"));
  TMessageHeaders headers;
  for (qint64 n = 1; n <= box.Exists; ++n) {
    const TImapFetch flags = client.ReadFetch(client.SendFetch(n, "FLAGS UID"), n);
    if (HasSeenFlag(flags.Flags))
      continue;
    QByteArray header;
    client.ReadTagged(client.SendCommand("FETCH " + QByteArray::number(n) + " (RFC822.HEADER)"),
                      [&](const TImapResponse &r) {
                        if (const TImapValue *v = FetchItem(r, "RFC822.HEADER"))
                          header = v->Text;
                      });
    QByteArrayList set;
    for (const QByteArray &flag : flags.Flags)
      if (flag.compare("\\Recent", Qt::CaseInsensitive) != 0)
        set << flag;
    Command(client, "STORE " + QByteArray::number(n) + " FLAGS.SILENT (" + set.join(' ') + ")");
    headers.emplace_back();
    FillRecord(context, headers.back(), TMailMessage::ParseRetrieved(header), flags.Uid,
               ImapIdentity(box.UidValidity, flags.Uid.toLongLong()), false);
  }
  client.Logout();
  return headers;
}

} // namespace

class TestScans : public QObject {
  Q_OBJECT

private:
  QString NewUser() {
    const QString user = QStringLiteral("scan%1").arg(++FUserCount);
    return FDovecot.AddUser(user, Password) ? user : QString();
  }
  TAccountItemData Account(const QString &user, int port = 0) const {
    TAccountItemData account;
    account.Active = true;
    account.HostName = QStringLiteral("127.0.0.1");
    account.Port = port ? port : FDovecot.ImapPort();
    account.LoginName = user;
    account.Password = Password;
    account.Security = asNone;
    account.ServerType = asIMAP;
    return account;
  }
  // Runs commands as another mail program would, between two checks.
  void Elsewhere(const QString &user, const QByteArrayList &commands) {
    TImapClient client(*FContext, Account(user));
    client.Connect();
    qint64 exists = 0;
    QVERIFY(client.Select(QStringLiteral("INBOX"), exists));
    for (const QByteArray &command : commands)
      Command(client, command);
    client.Logout();
  }

  std::unique_ptr<TTempHome> FHome;
  QTemporaryDir FCaFolder;
  TTestCertificates FCerts;
  TDovecotServer FDovecot;
  int FUserCount = 0;
  std::unique_ptr<TCheckContext> FContext;

private slots:
  void initTestCase() {
    FHome = std::make_unique<TTempHome>();
    QVERIFY(FHome->IsValid());
    QVERIFY(FCaFolder.isValid());
    FCerts = MakeTestCa(FCaFolder.path());
    QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
             qPrintable(FDovecot.ErrorString()));
  }
  void init() { FContext = std::make_unique<TCheckContext>(); }
  void cleanup() {
    if (QTest::currentTestFailed())
      qInfo().noquote() << "Dovecot log:" << FDovecot.LogTail();
  }

  // Each mailbox: per message its Maildir flag letters ("-" = new, unseen)
  // and the keywords another program set on it.
  void sameRecordsAndFlagsAsPerMessageScan_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("keywords");
    QTest::newRow("mixed flags and keywords")
        << QStringList{"-", "S", "FR", "", "DS", "T", "-", "RS"}
        << QStringList{"$Work", "", "Later $Label1", "", "", "$Junk", "", "Done"};
    QTest::newRow("all read") << QStringList{"S", "FS", "RS"} << QStringList{"", "$Work", ""};
    QTest::newRow("all new, keywords")
        << QStringList{"-", "-", "-"} << QStringList{"$Label2", "", "A B C"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
  }
  void sameRecordsAndFlagsAsPerMessageScan() {
    QFETCH(QStringList, flags);
    QFETCH(QStringList, keywords);
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    for (int i = 0; i < flags.size(); ++i) {
      const QByteArray raw = Message(i + 1, "Message " + QByteArray::number(i + 1));
      QVERIFY(!(flags[i] == "-" ? FDovecot.DeliverNew(user, raw)
                                : FDovecot.DeliverWithFlags(user, raw, flags[i]))
                   .isEmpty());
    }
    QByteArrayList commands;
    for (int i = 0; i < keywords.size(); ++i)
      if (!keywords[i].isEmpty())
        commands << "STORE " + QByteArray::number(i + 1) + " +FLAGS.SILENT (" +
                        keywords[i].toLatin1() + ")";
    Elsewhere(user, commands);
    const auto before = FDovecot.Flags(user);
    QVERIFY2(before, qPrintable(FDovecot.ErrorString()));

    TScanMemory memory;
    for (TScanMemory *withMemory : {static_cast<TScanMemory *>(nullptr), &memory}) {
      TMessageHeaders scanned;
      const bool listed = QueryIMAPHeaders(*FContext, Account(user), scanned, false, withMemory);
      QCOMPARE(FDovecot.Flags(user), before);
      const TMessageHeaders reference = LiteralScan(*FContext, Account(user));
      QCOMPARE(listed, !reference.empty());
      QCOMPARE(Records(scanned), Records(reference));
      QCOMPARE(FDovecot.Flags(user), before);
    }
  }

  // Two checks with the account's memory; between them another program (or
  // the server) changes the mailbox. The second check lists what a full scan
  // lists, and fetches the headers of the messages it has not read before
  // only (-1: not counted, the server came back on other ports).
  void secondCheckSeesEveryChange_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("headerFetches");
    QTest::newRow("unchanged") << "" << 0;
    QTest::newRow("new mail") << "deliver" << 1;
    QTest::newRow("marked seen elsewhere") << "STORE 1 +FLAGS.SILENT (\\Seen)" << 0;
    QTest::newRow("marked unseen elsewhere") << "STORE 2 -FLAGS.SILENT (\\Seen)" << 1;
    QTest::newRow("flags changed elsewhere") << "STORE 1 +FLAGS.SILENT (\\Flagged $Work)" << 0;
    QTest::newRow("expunge") << "expunge" << 0;
    QTest::newRow("mailbox recreated (other UIDVALIDITY)") << "recreate" << 3;
    QTest::newRow("server restarted, new mail") << "restart" << -1;
  }
  void secondCheckSeesEveryChange() {
    QFETCH(QString, change);
    QFETCH(int, headerFetches);
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, Message(1, "One")).isEmpty());
    QVERIFY(!FDovecot.DeliverWithFlags(user, Message(2, "Two"), "S").isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, Message(3, "Three")).isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, Message(4, "Four")).isEmpty());

    // Both checks through the proxy: the memory belongs to one server address.
    auto proxy = std::make_unique<TRecordingProxy>(FDovecot.ImapPort());
    TScanMemory memory;
    TMessageHeaders first;
    QVERIFY(QueryIMAPHeaders(*FContext, Account(user, proxy->Port()), first, false, &memory));
    QCOMPARE(first.size(), size_t(3));
    qsizetype firstBytes = proxy->FromClient().size();

    if (change == "restart") {
      FDovecot.Stop();
      QVERIFY2(FDovecot.Start(FCerts.ServerCert, FCerts.ServerKey),
               qPrintable(FDovecot.ErrorString()));
      QVERIFY(!FDovecot.DeliverNew(user, Message(5, "Five")).isEmpty());
      proxy = std::make_unique<TRecordingProxy>(FDovecot.ImapPort());
      firstBytes = 0;
    } else if (change == "deliver") {
      QVERIFY(!FDovecot.DeliverNew(user, Message(5, "Five")).isEmpty());
    } else if (change == "expunge") {
      Elsewhere(user, {"STORE 3 +FLAGS.SILENT (\\Deleted)", "EXPUNGE"});
    } else if (change == "recreate") {
      // The same messages under a new UIDVALIDITY: the server lost its
      // record of the mailbox. UIDVALIDITY is given, as Dovecot's own choice
      // (the time) could repeat within a second.
      QDir maildir(FDovecot.Folder() + "/home/" + user + "/Maildir");
      for (const QString &name : maildir.entryList({"dovecot*"}, QDir::Files))
        QVERIFY(maildir.remove(name));
      QFile uidList(maildir.filePath("dovecot-uidlist"));
      QVERIFY(uidList.open(QIODevice::WriteOnly));
      QVERIFY(uidList.write("3 V4242 N1\n") > 0);
    } else if (!change.isEmpty()) {
      Elsewhere(user, {change.toLatin1()});
    }

    TMessageHeaders second;
    QVERIFY(QueryIMAPHeaders(*FContext, Account(user, proxy->Port()), second, false, &memory));
    const QByteArray sent = proxy->FromClient().mid(firstBytes);
    TMessageHeaders full;
    QVERIFY(QueryIMAPHeaders(*FContext, Account(user), full, false));
    QCOMPARE(Records(second), Records(full));
    QCOMPARE(Records(LiteralScan(*FContext, Account(user))), Records(full));
    if (headerFetches >= 0)
      QCOMPARE(int(sent.count(" UID FETCH ")), headerFetches);
    QVERIFY(!proxy->FromClient().contains(" STORE "));
    if (change.isEmpty())
      QCOMPARE(Records(second), Records(first));
  }

  // A check of 100 unread messages and one new one fetches one header, and
  // everything else it says and hears stays within 4 KiB.
  void oneNewAmongHundredCostsOneHeader() {
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    for (int i = 1; i <= 100; ++i)
      QVERIFY(!FDovecot.DeliverNew(user, Message(i, "Message " + QByteArray::number(i))).isEmpty());
    TRecordingProxy proxy(FDovecot.ImapPort());
    TScanMemory memory;
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, Account(user, proxy.Port()), headers, false, &memory));
    QCOMPARE(headers.size(), size_t(100));
    const QByteArray newOne = Message(101, "The new one");
    QVERIFY(!FDovecot.DeliverNew(user, newOne).isEmpty());

    const qsizetype sentBefore = proxy.FromClient().size();
    const std::uint64_t readBefore = FContext->Stats.BytesRead;
    QVERIFY(QueryIMAPHeaders(*FContext, Account(user, proxy.Port()), headers, false, &memory));
    const QByteArray sent = proxy.FromClient().mid(sentBefore);
    const qint64 read = qint64(FContext->Stats.BytesRead - readBefore);
    QCOMPARE(headers.size(), size_t(101));
    QCOMPARE(headers.back().Subject(), QStringLiteral("The new one"));
    QCOMPARE(int(sent.count(" UID FETCH ")), 1);
    const qint64 header = newOne.indexOf("\r\n\r\n") + 4;
    const qint64 beyond = sent.size() + read - header;
    qInfo().noquote() << QStringLiteral(
                             "push-sized check: %1 bytes sent, %2 read, %3 beyond the header")
                             .arg(sent.size())
                             .arg(read)
                             .arg(beyond);
    QVERIFY2(beyond <= 4096, qPrintable(QString::number(beyond)));
  }

  // A failed check, or the memory of another account, means a full scan.
  void doubtMeansFullScan() {
    const QString user = NewUser();
    QVERIFY(!user.isEmpty());
    QVERIFY(!FDovecot.DeliverNew(user, Message(1, "One")).isEmpty());
    TScanMemory memory;
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, Account(user), headers, false, &memory));
    TAccountItemData wrong = Account(user);
    wrong.Password = QStringLiteral("not it");
    QVERIFY(!QueryIMAPHeaders(*FContext, wrong, headers, false, &memory));
    {
      TRecordingProxy proxy(FDovecot.ImapPort());
      QVERIFY(QueryIMAPHeaders(*FContext, Account(user, proxy.Port()), headers, false, &memory));
      QVERIFY(proxy.FromClient().contains(" FETCH "));
    }
    // Another port is another account to the memory.
    TRecordingProxy proxy(FDovecot.ImapPort());
    QVERIFY(QueryIMAPHeaders(*FContext, Account(user, proxy.Port()), headers, false, &memory));
    QVERIFY(proxy.FromClient().contains(" FETCH "));
    QCOMPARE(headers.size(), size_t(1));
  }
};

QTEST_GUILESS_MAIN(TestScans)
#include "test_scans.moc"
