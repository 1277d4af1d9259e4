/*
 * Tests the POP3 client against a scripted server. Each test builds a TScript of the commands the
 * server expects and the lines it answers with, and a TScriptedServer plays that script on a local
 * port. The test then calls the client through TestAccount(server.Port()) and checks three things:
 * the commands the server received, any errors the server recorded, and the parsed headers or
 * messages. The cases cover header scans with and without PIPELINING, scans that use the account's
 * memory with UIDL, fetching whole messages, failures that must still end with QUIT, credentials
 * refused before connecting, and the default-port rule. init gives every test a new TCheckContext,
 * so records from one test never reach another.
 */
#include "ProtocolTest.h"
#include "core/Error.h"
#include "mail/pop3/Pop3Client.h"
#include "mail/scan/ScanMemory.h"
#include "mail/smtp/SmtpClient.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

QByteArray Header(const QByteArray &from, const QByteArray &subject) {
  return "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\n";
}

// A TOP or RETR answer: "+OK", the text, the closing ".".
QByteArrayList MultiLine(const QByteArray &text) {
  // Splitting on '\n' leaves a '\r' on each line and an empty last element. For example, "From:
  // a\r\nSubject: x\r\n" splits into "From: a\r", "Subject: x\r" and "". The loop chops the '\r's,
  // and the trailing "" is dropped before the terminator is added. Blank lines inside the text are
  // kept. Lines are not dot-stuffed here, so callers stuff them themselves.
  QByteArrayList lines{"+OK"};
  lines << text.split('\n');
  for (QByteArray &line : lines)
    if (line.endsWith('\r'))
      line.chop(1);
  if (lines.last().isEmpty())
    lines.removeLast();
  lines << ".";
  return lines;
}

} // namespace

class TestPop3 : public QObject {
  Q_OBJECT
  std::unique_ptr<TCheckContext> FContext;

private slots:
  // A fresh context per test: an empty known-message list.
  void init() { FContext = std::make_unique<TCheckContext>(); }

  // Without PIPELINING in CAPA one TOP at a time; with it the TOPs go out
  // together. The same commands either way.
  void scanListsEveryMessageInOrder_data() {
    QTest::addColumn<bool>("offered");
    QTest::newRow("no PIPELINING") << false;
    QTest::newRow("PIPELINING") << true;
  }
  // The received-command list is the same for both rows. Only MaxLinesPerRead shows whether the
  // TOPs were batched.
  void scanListsEveryMessageInOrder() {
    QFETCH(bool, offered);
    const QByteArrayList capabilities =
        offered ? QByteArrayList{"+OK", "TOP", "PIPELINING", "USER", "."}
                : QByteArrayList{"+OK", "TOP", "USER", "."};
    TScriptedServer server(
        TScript()
            .Send({"+OK POP3 ready"})
            .Expect("CAPA", capabilities)
            .Expect("USER user", {"+OK"})
            .Expect("PASS secret", {"+OK logged in"})
            .Expect("STAT", {"+OK 3 900"})
            .Expect("TOP 1 0", MultiLine(Header("\"Ann Example\" <ann@example.org>", "First")))
            .Expect("TOP 2 0", MultiLine(Header("bob@example.org", "=?UTF-8?B?R3LDvMOfZQ==?=")))
            .Expect("TOP 3 0", MultiLine(Header("Cy <cy@example.org>", "Third")))
            .Expect("QUIT", {"+OK bye"}));
    TMessageHeaders headers;
    // A leftover entry checks that the scan clears the list before filling it, since three results
    // are expected, not four.
    headers.emplace_back(); // emptied first
    QVERIFY(QueryPOP3Headers(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(server.Received(), QByteArrayList({"CAPA", "USER user", "PASS secret", "STAT",
                                                "TOP 1 0", "TOP 2 0", "TOP 3 0", "QUIT"}));
    // With PIPELINING, the three TOP commands reach the server in a single read. Without it, each
    // TOP waits for the previous answer, so no read holds three lines.
    QCOMPARE(server.MaxLinesPerRead() >= 3, offered);
    QCOMPARE(headers.size(), size_t(3));
    QCOMPARE(headers[0].SenderName(), QStringLiteral("Ann Example"));
    QCOMPARE(headers[0].SenderAddress(), QStringLiteral("ann@example.org"));
    QCOMPARE(headers[0].Subject(), QStringLiteral("First"));
    QCOMPARE(headers[1].SenderName(), QString());
    QCOMPARE(headers[1].SenderAddress(), QStringLiteral("bob@example.org"));
    QCOMPARE(headers[1].Subject(), QStringLiteral("Grüße"));
    QCOMPARE(headers[2].Subject(), QStringLiteral("Third"));
    for (const TMessageHeader &header : headers) {
      QVERIFY(header.UID().isEmpty());
      QVERIFY(!header.AlreadyDetected);
      // Not retrieving whole messages, the scan keeps the fields only.
      QVERIFY(!header.IdMessage);
      QVERIFY(header.Identity != 0);
    }
  }

  // With the account's memory and UIDL, a second check sends TOP only for
  // the message it has not seen; the deleted one leaves the cache; the
  // records are those of a full scan of the same maildrop. Without UIDL
  // every check reads every header.
  void secondCheckReadsOnlyNewHeaders_data() {
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<bool>("pipelining");
    QTest::newRow("UIDL, one at a time") << true << false;
    QTest::newRow("UIDL, PIPELINING") << true << true;
    QTest::newRow("no UIDL") << false << true;
  }
  // Three checks of the same server run in order. The first sees aaa, bbb and ccc. The second runs
  // after bbb is deleted and ddd arrives. The third is a memoryless full scan of that second
  // maildrop, used as the reference.
  void secondCheckReadsOnlyNewHeaders() {
    QFETCH(bool, uidl);
    QFETCH(bool, pipelining);
    const QMap<QByteArray, QByteArray> header{
        {"aaa", Header("Ann <a@example.org>", "One")},
        {"bbb", Header("b@example.org", "Two")},
        {"ccc", Header("Cy <c@example.org>", "Three")},
        {"ddd", Header("d@example.org", "=?UTF-8?B?R3LDvMOfZQ==?=")}};
    const auto login = [&] {
      return TScript()
          .Send({"+OK ready"})
          .Expect("CAPA", pipelining ? QByteArrayList{"+OK", "PIPELINING", "UIDL", "."}
                                     : QByteArrayList{"+OK", "UIDL", "."})
          .Expect("USER user", {"+OK"})
          .Expect("PASS secret", {"+OK"});
    };
    // One check of a maildrop holding ids; tops: the numbers that get TOP.
    const auto check = [&](const QByteArrayList &ids, const QList<int> &tops, bool withUidl) {
      // STAT reports ids.size() messages. The 500 is just a size value, and the client's behaviour
      // is not tested against it.
      TScript script = login().Expect(
          "STAT", {"+OK " + QByteArray::number(ids.size()) + " " + QByteArray::number(500)});
      if (withUidl) {
        QByteArrayList listing{"+OK"};
        for (int i = 0; i < ids.size(); ++i)
          listing << QByteArray::number(i + 1) + " " + ids[i];
        // When the uidl row is false, the server is still asked for UIDL but refuses it. The
        // client must then fall back to reading every header. Note that `listing << "."` appends
        // the terminator in place.
        script.Expect("UIDL", uidl ? listing << "." : QByteArrayList{"-ERR no ids here"});
      }
      for (int n : tops)
        script.Expect("TOP " + QByteArray::number(n) + " 0", MultiLine(header[ids[n - 1]]));
      return script.Expect("QUIT", {"+OK bye"});
    };
    const QByteArrayList before{"aaa", "bbb", "ccc"};
    const QByteArrayList after{"aaa", "ccc", "ddd"};
    // The three scripts are played in order, one for each QueryPOP3Headers call below. The third
    // is built with withUidl false, so the scan without memory never sends UIDL.
    TScriptedServer server({check(before, {1, 2, 3}, true),
                            check(after, uidl ? QList<int>{3} : QList<int>{1, 2, 3}, true),
                            check(after, {1, 2, 3}, false)});
    TScanMemory memory;
    TMessageHeaders first, second, full;
    QVERIFY(QueryPOP3Headers(*FContext, TestAccount(server.Port()), first, false, &memory));
    QVERIFY(QueryPOP3Headers(*FContext, TestAccount(server.Port()), second, false, &memory));
    QVERIFY(QueryPOP3Headers(*FContext, TestAccount(server.Port()), full, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    // Comparing field by field shows that cached records and freshly read headers give the same
    // result.
    QCOMPARE(second.size(), full.size());
    for (size_t i = 0; i < full.size(); ++i) {
      QCOMPARE(second[i].SenderName(), full[i].SenderName());
      QCOMPARE(second[i].SenderAddress(), full[i].SenderAddress());
      QCOMPARE(second[i].Subject(), full[i].Subject());
      if (uidl)
        QCOMPARE(second[i].Identity, Pop3Identity(after[int(i)]));
    }
    QCOMPARE(full[2].Subject(), QStringLiteral("Grüße"));
    QCOMPARE(memory.Count(), uidl ? 3 : 0);
    QVERIFY(!memory.Record(Pop3Identity("bbb")));
  }

  // Known messages are not fetched whole; a refused RETR gives an empty
  // message, not a failed scan; dot-stuffed lines come back unstuffed.
  void retrieveFullFetchesOnlyNewMessages() {
    // Without UIDL, the fields make the identity.
    FContext->RecordsOf(QUuid())->Handled.Add(
        ContentIdentity(*TMailMessage::Parse(Header("b@example.org", "Known"))));
    const QByteArray first = Header("a@example.org", "New one") + "\r\n..starts with a dot\r\n";
    // No UIDL is offered here, so the fields recorded as handled above match message 2. As a
    // result, RETR is sent for messages 1 and 3 only.
    TScriptedServer server(Pop3Login()
                               .Expect("STAT", {"+OK 3 900"})
                               .Expect("TOP 1 0", MultiLine(Header("a@example.org", "New one")))
                               .Expect("RETR 1", MultiLine(first))
                               .Expect("TOP 2 0", MultiLine(Header("b@example.org", "Known")))
                               .Expect("TOP 3 0", MultiLine(Header("c@example.org", "Gone")))
                               .Expect("RETR 3", {"-ERR no such message"})
                               .Expect("QUIT", {"+OK bye"}));
    TMessageHeaders headers;
    QVERIFY(QueryPOP3Headers(*FContext, TestAccount(server.Port()), headers, true));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    // mid(3) skips CAPA, USER and PASS, which Pop3Login scripts.
    QCOMPARE(server.Received().mid(3),
             QByteArrayList({"STAT", "TOP 1 0", "RETR 1", "TOP 2 0", "TOP 3 0", "RETR 3", "QUIT"}));
    QCOMPARE(headers.size(), size_t(3));
    QVERIFY(headers[0].IdMessage->ToWire().contains("\r\n.starts with a dot\r\n"));
    QCOMPARE(headers[1].Subject(), QStringLiteral("Known"));
    // Refused whole: the header's identity stays, and it is not forwarded.
    QCOMPARE(headers[2].Subject(), QStringLiteral("Gone"));
    // A refused RETR still gives a message, holding only the header. This keeps the scan
    // successful. Forwarding that message then fails and leaves the warning checked below.
    QVERIFY(headers[2].IdMessage->IsHeaderOnly());
    TRecordingWarning warning;
    QVERIFY(!ForwardEMail(*FContext, TestAccount(server.Port()), QString(), "me@example.net",
                          *headers[2].IdMessage, warning));
    QCOMPARE(warning.Texts,
             QStringList{"ERROR: The message could not be retrieved from the server"});
  }

  // Pipelined: RETR of a new message follows its TOP; a refused TOP in the
  // middle of a window fails the scan, and the answers still due are read
  // before QUIT, which gets its own answer.
  void pipelinedRetrAndFailureMidWindow() {
    const QByteArrayList capabilities{"+OK", "PIPELINING", "."};
    const QByteArray first = Header("a@example.org", "New one") + "\r\nbody\r\n";
    TScriptedServer good(TScript()
                             .Send({"+OK ready"})
                             .Expect("CAPA", capabilities)
                             .Expect("USER user", {"+OK"})
                             .Expect("PASS secret", {"+OK"})
                             .Expect("STAT", {"+OK 2 900"})
                             .Expect("TOP 1 0", MultiLine(Header("a@example.org", "New one")))
                             .Expect("TOP 2 0", MultiLine(Header("b@example.org", "Two")))
                             .Expect("RETR 1", MultiLine(first))
                             .Expect("RETR 2", {"-ERR gone"})
                             .Expect("QUIT", {"+OK bye"}));
    TMessageHeaders headers;
    QVERIFY(QueryPOP3Headers(*FContext, TestAccount(good.Port()), headers, true));
    QVERIFY(good.WaitFinished());
    QCOMPARE(good.Errors(), QStringList());
    QCOMPARE(headers[0].IdMessage->ToWire(), first);

    // TOP 2 is refused while TOP 3 and TOP 4 are already on the wire. The client must read those
    // answers before it sends QUIT.
    TScriptedServer failing(TScript()
                                .Send({"+OK ready"})
                                .Expect("CAPA", capabilities)
                                .Expect("USER user", {"+OK"})
                                .Expect("PASS secret", {"+OK"})
                                .Expect("STAT", {"+OK 4 900"})
                                .Expect("TOP 1 0", MultiLine(Header("a@example.org", "One")))
                                .Expect("TOP 2 0", {"-ERR no such message"})
                                .Expect("TOP 3 0", MultiLine(Header("c@example.org", "Three")))
                                .Expect("TOP 4 0", {"-ERR no"})
                                .Expect("QUIT", {"+OK bye"}));
    // The headers left from the previous scan are reused. Only the return value is checked here.
    QVERIFY(!QueryPOP3Headers(*FContext, TestAccount(failing.Port()), headers, false));
    QVERIFY(failing.WaitFinished());
    QCOMPARE(failing.Errors(), QStringList());
    QCOMPARE(failing.Received().mid(3),
             QByteArrayList({"STAT", "TOP 1 0", "TOP 2 0", "TOP 3 0", "TOP 4 0", "QUIT"}));
    // All four TOP commands went out together before any answer came back.
    QVERIFY(failing.MaxLinesPerRead() >= 4);
  }

  void scanFailsButEndsTheConversation_data() {
    QTest::addColumn<TScript>("script");
    QTest::addColumn<QByteArrayList>("expected");
    // An empty maildrop counts as a failed scan. Even so, every row must end with QUIT.
    QTest::newRow("empty maildrop")
        << Pop3Login().Expect("STAT", {"+OK 0 0"}).Expect("QUIT", {"+OK"})
        << QByteArrayList{"CAPA", "USER user", "PASS secret", "STAT", "QUIT"};
    QTest::newRow("TOP refused") << Pop3Login()
                                        .Expect("STAT", {"+OK 2 100"})
                                        .Expect("TOP 1 0",
                                                MultiLine(Header("a@example.org", "One")))
                                        .Expect("TOP 2 0", {"-ERR unknown command"})
                                        .Expect("QUIT", {"+OK"})
                                 << QByteArrayList{"CAPA",    "USER user", "PASS secret", "STAT",
                                                   "TOP 1 0", "TOP 2 0",   "QUIT"};
    QTest::newRow("STAT refused")
        << Pop3Login().Expect("STAT", {"-ERR busy"}).Expect("QUIT", {"+OK"})
        << QByteArrayList{"CAPA", "USER user", "PASS secret", "STAT", "QUIT"};
    // A refused CAPA does not stop the login: USER and PASS are still sent. QUIT then follows the
    // refused PASS.
    QTest::newRow("PASS refused, CAPA refused")
        << TScript()
               .Send({"+OK ready"})
               .Expect("CAPA", {"-ERR what?"})
               .Expect("USER user", {"+OK"})
               .Expect("PASS secret", {"-ERR [AUTH] Authentication failed."})
               .Expect("QUIT", {"+OK"})
        << QByteArrayList{"CAPA", "USER user", "PASS secret", "QUIT"};
  }

  void scanFailsButEndsTheConversation() {
    QFETCH(TScript, script);
    QFETCH(QByteArrayList, expected);
    TScriptedServer server(script);
    TMessageHeaders headers;
    QVERIFY(!QueryPOP3Headers(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(server.Received(), expected);
  }

  void connectionTestPassesOrRaisesWithServerText() {
    TScriptedServer good(Pop3Login().Expect("QUIT", {"+OK bye"}));
    QVERIFY(TestPOP3Connection(*FContext, TestAccount(good.Port())));
    QVERIFY(good.WaitFinished());
    QCOMPARE(good.Received(), QByteArrayList({"CAPA", "USER user", "PASS secret", "QUIT"}));

    TScriptedServer bad(TScript()
                            .Send({"+OK ready"})
                            .Expect("CAPA", {"+OK", "."})
                            .Expect("USER user", {"+OK"})
                            .Expect("PASS wrong-pass", {"-ERR [AUTH] Authentication failed."})
                            .Expect("QUIT", {"+OK"}));
    // The raised message must carry the server's reply line. It must contain neither the password
    // nor the PASS command.
    try {
      TestPOP3Connection(*FContext, TestAccount(bad.Port(), "user", "wrong-pass"));
      QFAIL("a refused PASS must raise");
    } catch (const TMailError &error) {
      QVERIFY2(error.Message().contains("-ERR [AUTH] Authentication failed."),
               qPrintable(error.Message()));
      QVERIFY(!error.Message().contains("wrong-pass"));
      QVERIFY(!error.Message().contains("PASS"));
    }
    QVERIFY(bad.WaitFinished());
    // The refused login is still ended with QUIT.
    QCOMPARE(bad.Received().last(), QByteArray("QUIT"));
  }

  void silentServerTimesOut() {
    // Hold means the server never greets the client. The time bounds accept a limit of about ten
    // seconds with slack.
    TScriptedServer server(TScript().Hold());
    QElapsedTimer timer;
    timer.start();
    QVERIFY_THROWS_EXCEPTION(TMailError, TestPOP3Connection(*FContext, TestAccount(server.Port())));
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= 9500 && elapsed < 20000, qPrintable(QString::number(elapsed)));
  }

  void lineBreaksInSecretsAreRefusedBeforeConnecting_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::newRow("LF in login") << "user\nDELE 1"
                                 << "secret";
    QTest::newRow("CR in login") << "user\rx"
                                 << "secret";
    QTest::newRow("CRLF in password") << "user"
                                      << "secret\r\nDELE 1";
  }

  // Checks that credentials containing CR or LF are refused before any connection is made.
  // TestPOP3Connection raises an error that does not echo the login or password. QueryPOP3Headers
  // and TestIMAPConnection return false. Connections() staying at 0 proves that none of the three
  // calls reached the server.
  void lineBreaksInSecretsAreRefusedBeforeConnecting() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    TScriptedServer server(Pop3Login().Expect("QUIT", {"+OK"}));
    try {
      TestPOP3Connection(*FContext, TestAccount(server.Port(), login, password));
      QFAIL("must raise");
    } catch (const TMailError &error) {
      QVERIFY(!error.Message().contains(password));
      QVERIFY(!error.Message().contains(login));
    }
    TMessageHeaders headers;
    QVERIFY(
        !QueryPOP3Headers(*FContext, TestAccount(server.Port(), login, password), headers, false));
    QVERIFY(!TestIMAPConnection(*FContext, TestAccount(server.Port(), login, password)));
    QCOMPARE(server.Connections(), 0);
  }

  void portRule_data() {
    QTest::addColumn<bool>("smtp");
    QTest::addColumn<int>("security");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("used");
    // With SSL/TLS, POP3 port 110 becomes 995, and SMTP ports 25 and 587 become 465. Other ports
    // are kept as given. Plain and STARTTLS connections always keep the given port.
    QTest::newRow("POP3 TLS 110") << false << int(asSSLTLS) << 110 << 995;
    QTest::newRow("POP3 TLS 1110") << false << int(asSSLTLS) << 1110 << 1110;
    QTest::newRow("POP3 plain 110") << false << int(asNone) << 110 << 110;
    QTest::newRow("SMTP TLS 25") << true << int(asSSLTLS) << 25 << 465;
    QTest::newRow("SMTP TLS 587") << true << int(asSSLTLS) << 587 << 465;
    QTest::newRow("SMTP TLS 2525") << true << int(asSSLTLS) << 2525 << 2525;
    QTest::newRow("SMTP plain 587") << true << int(asNone) << 587 << 587;
    QTest::newRow("POP3 STARTTLS 110") << false << int(asSTARTTLS) << 110 << 110;
    QTest::newRow("SMTP STARTTLS 587") << true << int(asSTARTTLS) << 587 << 587;
    QTest::newRow("SMTP STARTTLS 25") << true << int(asSTARTTLS) << 25 << 25;
  }

  void portRule() {
    QFETCH(bool, smtp);
    QFETCH(int, security);
    QFETCH(int, port);
    QFETCH(int, used);
    TAccountItemData account = TestAccount(port);
    // The security value travels through the table as an int and is cast back to the account's
    // enum here.
    account.Security = static_cast<TAccountSecurity>(security);
    QCOMPARE(smtp ? SmtpPort(account) : Pop3Port(account), used);
  }
};

// Runs every slot of TestPop3 with the given arguments. It returns qExec's result, which is zero
// when all tests pass.
int RunPop3Tests(int argc, char **argv) {
  TestPop3 test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_pop3.moc"
