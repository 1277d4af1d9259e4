#include "ProtocolTest.h"
#include "core/Error.h"
#include "mail/imap/ImapClient.h"
#include "mail/imap/ImapParser.h"
#include "mail/monitor/KnownMessageList.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <sys/resource.h>

namespace {

QByteArray Header(const QByteArray &subject) {
  return "From: Dee <dee@example.org>\r\nSubject: " + subject + "\r\n\r\n";
}

QString Fetch(int number, const char *items) {
  return QStringLiteral("A\\d+ UID FETCH %1 \\(UID %2\\)")
      .arg(number)
      .arg(QRegularExpression::escape(QLatin1String(items)));
}

QByteArray HeaderAnswer(int number, const QByteArray &subject) {
  return FetchLiteral(number, "BODY[HEADER]", Header(subject));
}

TScript SelectInbox(qint64 exists, TScript login = ImapLogin()) {
  return login.ExpectMatch("A\\d+ SELECT \"INBOX\"",
                           {"* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)",
                            "* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen "
                            "\\Draft \\*)] Flags permitted.",
                            "* " + QByteArray::number(exists) + " EXISTS", "* 0 RECENT",
                            "$TAG OK [READ-WRITE] Select completed."});
}

// Login whose reply names what the server offers once logged in.
TScript LoginOffering(const QByteArray &capabilities) {
  return TScript()
      .Send({"* OK IMAP4rev1 ready"})
      .ExpectMatch("A\\d+ CAPABILITY", {"* CAPABILITY IMAP4rev1", "$TAG OK done"})
      .ExpectMatch("A\\d+ LOGIN \"user\" \"secret\"",
                   {"$TAG OK [CAPABILITY IMAP4rev1 " + capabilities + "] logged in"});
}

// Numbers 1 to count as a SEARCH answer.
QByteArrayList SearchAll(int count) {
  QByteArray line = "* SEARCH";
  for (int i = 1; i <= count; ++i)
    line += ' ' + QByteArray::number(i);
  return {line, "$TAG OK"};
}

} // namespace

class TestImap : public QObject {
  Q_OBJECT
  std::unique_ptr<TCheckContext> FContext;

private slots:
  // A fresh context per test: an empty known-message list.
  void init() { FContext = std::make_unique<TCheckContext>(); }

  // Messages 2 and 4 of five are unseen: one search finds them, their
  // headers are peeked at, no flag is fetched or stored. One at a time every
  // command waits for the answer before; pipelined, SELECT and SEARCH go out
  // together, then the header fetches with LOGOUT behind them. ESEARCH
  // answers in ranges.
  void scanSearchesUnseenAndPeeksAtHeaders_data() {
    QTest::addColumn<bool>("pipelined");
    QTest::addColumn<bool>("esearch");
    QTest::newRow("one at a time") << false << false;
    QTest::newRow("pipelined") << true << false;
    QTest::newRow("pipelined, ESEARCH") << true << true;
  }
  void scanSearchesUnseenAndPeeksAtHeaders() {
    QFETCH(bool, pipelined);
    QFETCH(bool, esearch);
    TScript script = SelectInbox(5, esearch ? LoginOffering("ESEARCH") : ImapLogin());
    if (esearch)
      script.ExpectMatch("A\\d+ UID SEARCH RETURN \\(ALL\\) UNSEEN",
                         {"* ESEARCH (TAG \"A9\") UID ALL 1:5",
                          "* ESEARCH (TAG \"$TAG\") UID ALL 42,44", "$TAG OK"});
    else
      script.ExpectMatch("A\\d+ UID SEARCH UNSEEN", {"* SEARCH 44 42", "$TAG OK"});
    // Answers are found by their UID, wherever it stands among the items.
    script
        .ExpectMatch(Fetch(42, "BODY.PEEK[HEADER]"),
                     {FetchLiteral(2, "BODY[HEADER]", Header("Two"), "UID 42 "), "$TAG OK done"})
        .ExpectMatch(
            Fetch(44, "BODY.PEEK[HEADER]"),
            {"* 4 FETCH (BODY[HEADER] \"Subject: \\\"Four\\\" \\\\o/\" UID 44)", "$TAG OK done"});
    TScriptedServer server(script.ExpectMatch("A\\d+ LOGOUT", {"* BYE", "$TAG OK"}));
    FContext->Settings.Pipelining = pipelined;
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    // Commands really left before the answers to the ones before them.
    QCOMPARE(server.MaxLinesPerRead() > 1, pipelined);
    QCOMPARE(headers.size(), size_t(2));
    QCOMPARE(headers[0].Subject(), QStringLiteral("Two"));
    QCOMPARE(headers[0].UID(), QStringLiteral("42"));
    QCOMPARE(headers[0].SenderName(), QStringLiteral("Dee"));
    QCOMPARE(headers[0].SenderAddress(), QStringLiteral("dee@example.org"));
    QCOMPARE(headers[1].Subject(), QStringLiteral("\"Four\" \\o/"));
    QCOMPARE(headers[1].UID(), QStringLiteral("44"));
    QVERIFY(headers[0].Identity != headers[1].Identity);
  }

  // New messages are fetched whole with BODY.PEEK[]; a known one is not.
  void retrieveFullPeeksAtNewMessages_data() {
    QTest::addColumn<bool>("pipelined");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("one at a time") << false << QStringList{"H1", "W1", "H2"};
    QTest::newRow("pipelined") << true << QStringList{"H1", "H2", "W1"};
  }
  void retrieveFullPeeksAtNewMessages() {
    QFETCH(bool, pipelined);
    QFETCH(QStringList, order);
    // The server names no UIDVALIDITY here.
    FContext->RecordsOf(QUuid())->Handled.Add(ImapIdentity(0, 2));
    const QByteArray whole = Header("New") + "Body line\r\n";
    const QMap<QString, std::pair<QString, QByteArrayList>> steps{
        {"H1", {Fetch(1, "BODY.PEEK[HEADER]"), {HeaderAnswer(1, "New"), "$TAG OK"}}},
        {"W1",
         {Fetch(1, "BODY.PEEK[]"),
          {"* 1 FETCH (FLAGS (\\Recent))", FetchLiteral(1, "BODY[]", whole), "$TAG OK"}}},
        {"H2", {Fetch(2, "BODY.PEEK[HEADER]"), {HeaderAnswer(2, "Old"), "$TAG OK"}}}};
    TScript script = SelectInbox(2).ExpectMatch("A\\d+ UID SEARCH UNSEEN", SearchAll(2));
    for (const QString &step : order)
      script.ExpectMatch(steps[step].first, steps[step].second);
    TScriptedServer server(script.ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}));
    FContext->Settings.Pipelining = pipelined;
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, true));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(headers.size(), size_t(2));
    QCOMPARE(headers[0].IdMessage->ToWire(), whole);
    QVERIFY(!headers[1].IdMessage->ToWire().contains("Body line"));
  }

  // A server may complete pipelined commands in any order (the tags say
  // which): every answer reaches its command, at once, and the records keep
  // the mailbox order.
  void answersInAnyOrder() {
    // A1 CAPABILITY, A2 LOGIN, A3 SELECT, A4 SEARCH, A5-A7 FETCH, A8 LOGOUT
    TScriptedServer server(SelectInbox(3)
                               .Expect("A4 UID SEARCH UNSEEN", SearchAll(3))
                               .Expect("A5 UID FETCH 1 (UID BODY.PEEK[HEADER])")
                               .Expect("A6 UID FETCH 2 (UID BODY.PEEK[HEADER])")
                               .Expect("A7 UID FETCH 3 (UID BODY.PEEK[HEADER])",
                                       {HeaderAnswer(3, "Three"), "A7 OK", HeaderAnswer(1, "One"),
                                        "A6 NO later", "A5 OK", "* 2 FETCH (FLAGS ())"})
                               .Expect("A8 LOGOUT", {"A99 OK never sent", "A8 OK"}));
    QElapsedTimer timer;
    timer.start();
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY2(timer.elapsed() < 5000, "an answer was waited for past its arrival");
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(headers.size(), size_t(3));
    QCOMPARE(headers[0].Subject(), QStringLiteral("One"));
    // Refused: listed, as a message whose header could not be read.
    QCOMPARE(headers[1].Subject(), QString());
    QCOMPARE(headers[2].Subject(), QStringLiteral("Three"));
  }

  // A header fetch answered OK without the header (its data comes after the
  // tagged reply, or never: the message went away) lists nothing for it;
  // the late data is dropped, and no flag is ever stored.
  void fetchDataAfterTaggedOkListsNothing() {
    TScriptedServer server(SelectInbox(2)
                               .ExpectMatch("A\\d+ UID SEARCH UNSEEN", SearchAll(2))
                               .ExpectMatch(Fetch(1, "BODY.PEEK[HEADER]"), {"$TAG OK"})
                               .ExpectMatch(Fetch(2, "BODY.PEEK[HEADER]"),
                                            {"* 1 FETCH (FLAGS (\\Seen) BODY[HEADER] {0}\r\n)",
                                             HeaderAnswer(2, "Two"), "$TAG OK"})
                               .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}));
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(headers.size(), size_t(1));
    QCOMPARE(headers[0].Subject(), QStringLiteral("Two"));
    for (const QByteArray &line : server.Received())
      QVERIFY2(!line.contains("STORE"), line.constData());
  }

  // A large literal nobody asked for, in the middle of the answers: it
  // streams past without being kept, and the scan goes on.
  void unaskedHugeLiteralIsNotKept() {
    constexpr int Megabytes = 96;
    const QByteArray chunk(1 << 20, 'x');
    TScriptedServer server(
        SelectInbox(1)
            .ExpectMatch("A\\d+ UID SEARCH UNSEEN", SearchAll(1))
            .Expect("A5 UID FETCH 1 (UID BODY.PEEK[HEADER])",
                    {"* 1 FETCH (BODY[1] {" + QByteArray::number(Megabytes << 20) + "}"})
            .Repeat(chunk, 0, Megabytes)
            .Send({")", HeaderAnswer(1, "After the flood"), "A5 OK"})
            .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    TMessageHeaders headers;
    const bool listed = QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QVERIFY(listed);
    QCOMPARE(headers.size(), size_t(1));
    QCOMPARE(headers[0].Subject(), QStringLiteral("After the flood"));
    // ru_maxrss is in KiB: the peak grew by far less than the literal.
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 16 * 1024,
             qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss)));
  }

  // Thousands of commands in one window, far more than the socket buffers
  // hold, while the server answers each before it reads the next: the
  // client must read answers while it writes, or both sides wait for ever.
  void windowBeyondSocketBuffersDoesNotDeadlock() {
    constexpr int Count = 5000;
    TScript script = SelectInbox(Count).Expect("A4 UID SEARCH UNSEEN", SearchAll(Count));
    int tag = 4; // A1 CAPABILITY, A2 LOGIN, A3 SELECT, A4 SEARCH
    const QByteArray padding = "X-Padding: " + QByteArray(400, 'p') + "\r\n";
    for (int i = 1; i <= Count; ++i) {
      const QByteArray n = QByteArray::number(i);
      script.Expect(
          "A" + QByteArray::number(++tag) + " UID FETCH " + n + " (UID BODY.PEEK[HEADER])",
          {FetchLiteral(i, "BODY[HEADER]", padding + Header("Message " + n)), "$TAG OK done"});
    }
    TScriptedServer server(script.ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}));
    server.SetSocketBuffers(4096);
    FContext->Settings.PipelineWindow = qsizetype(1) << 30;
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(headers.size(), size_t(Count));
    QCOMPARE(headers.back().Subject(), QStringLiteral("Message %1").arg(Count));
  }

  // Trouble in the middle of a window fails the scan: a server leaving, a
  // response that cannot be read. Nothing more is sent into the broken
  // conversation.
  void failureInMidWindowFailsTheScan_data() {
    QTest::addColumn<TScript>("script");
    const TScript start =
        SelectInbox(4)
            .ExpectMatch("A\\d+ UID SEARCH UNSEEN", SearchAll(4))
            .ExpectMatch(Fetch(1, "BODY.PEEK[HEADER]"), {HeaderAnswer(1, "One"), "$TAG OK"})
            .ExpectMatch(Fetch(2, "BODY.PEEK[HEADER]"), {"* 2 FETCH (FLAGS ())"});
    QTest::newRow("BYE and gone") << TScript(start).Send({"* BYE shutting down"}).Close();
    QTest::newRow("malformed FETCH") << TScript(start).Send({"* 2 FETCH (FLAGS (\\Seen"}).Hold();
  }
  void failureInMidWindowFailsTheScan() {
    QFETCH(TScript, script);
    TScriptedServer server(script);
    QElapsedTimer timer;
    timer.start();
    TMessageHeaders headers;
    QVERIFY(!QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY2(timer.elapsed() < 5000, "the scan waited for a time-out");
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QVERIFY(server.MaxLinesPerRead() >= 4);
    const QByteArrayList received = WithoutTags(server.Received());
    QCOMPARE(received.mid(3, 3),
             QByteArrayList({"UID SEARCH UNSEEN", "UID FETCH 1 (UID BODY.PEEK[HEADER])",
                             "UID FETCH 2 (UID BODY.PEEK[HEADER])"}));
    // LOGOUT went out with the last batch, and nothing after it.
    QVERIFY(received.count("LOGOUT") <= 1);
    QVERIFY(received.indexOf("LOGOUT") < 0 || received.last() == "LOGOUT");
  }

  // Counts and refusals that would make a scan endless or huge end it: an
  // EXISTS beyond a million, a run of refused FETCH commands.
  void hugeCountOrRefusedFetchesEndTheScan_data() {
    QTest::addColumn<qint64>("exists");
    QTest::addColumn<int>("fetches"); // header fetches the server gets
    QTest::newRow("4000000000 EXISTS") << qint64(4000000000) << 0;
    QTest::newRow("every FETCH refused") << qint64(100) << 16;
  }
  void hugeCountOrRefusedFetchesEndTheScan() {
    QFETCH(qint64, exists);
    QFETCH(int, fetches);
    TScript script = SelectInbox(exists);
    if (fetches > 0)
      script.ExpectMatch("A\\d+ UID SEARCH UNSEEN", SearchAll(int(exists)));
    for (int i = 1; i <= fetches; ++i)
      script.ExpectMatch(Fetch(i, "BODY.PEEK[HEADER]"), {"$TAG NO not now"});
    TScriptedServer server(script.ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}));
    // One at a time, so that the commands the server reads are known exactly.
    FContext->Settings.Pipelining = false;
    QElapsedTimer timer;
    timer.start();
    TMessageHeaders headers;
    QVERIFY(!QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(server.Received().size(), 3 + (fetches > 0 ? 1 + fetches : 0) + 1);
  }

  // A SEARCH answer is read in pieces as it streams in, so a mailbox with
  // hundreds of thousands of unseen messages answers on a line far past the
  // 1 MiB that every other response is held to; its numbers are still
  // judged, and the other responses keep the limit.
  void searchAnswerStreamsPastTheLineLimit_data() {
    QTest::addColumn<qint64>("exists");
    QTest::addColumn<QByteArrayList>("answer");
    QTest::addColumn<int>("found"); // -1: refused, -2: raises
    QTest::newRow("400 000 numbers, 2.7 MB") << qint64(400000) << SearchAll(400000) << 400000;
    QTest::newRow("a word among the numbers")
        << qint64(5) << QByteArrayList{"* SEARCH 1 2 x3", "$TAG OK"} << -1;
    QTest::newRow("more numbers than messages") << qint64(3) << SearchAll(4) << -1;
    QTest::newRow("another response over 1 MiB")
        << qint64(5) << QByteArrayList{"* OK " + QByteArray(2 << 20, 'a'), "$TAG OK"} << -2;
  }
  void searchAnswerStreamsPastTheLineLimit() {
    QFETCH(qint64, exists);
    QFETCH(QByteArrayList, answer);
    QFETCH(int, found);
    TScriptedServer server(SelectInbox(exists)
                               .ExpectMatch("A\\d+ UID SEARCH UNSEEN", answer)
                               .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}));
    TImapClient client(*FContext, TestAccount(server.Port()));
    client.Connect();
    const QByteArray selectTag = client.SendSelect(QStringLiteral("INBOX"), false);
    const QByteArray searchTag = client.SendSearchUnseen(true);
    QVERIFY(client.ReadSelect(selectTag).Ok);
    try {
      const auto numbers = client.ReadSearch(searchTag, exists);
      QCOMPARE(numbers ? int(numbers->size()) : -1, found);
      if (numbers)
        QCOMPARE(numbers->back(), qint64(found));
      // Read to its end: the conversation is still in step.
      QVERIFY(client.IsConnected());
    } catch (const TMailError &error) {
      QCOMPARE(found, -2);
      QVERIFY2(error.Message().startsWith("Protocol error"), qPrintable(error.Message()));
    }
    client.Logout();
    QVERIFY(server.WaitFinished());
  }

  void failuresGiveFalseAndLogOut_data() {
    QTest::addColumn<TScript>("script");
    QTest::addColumn<bool>("testResult");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::newRow("select refused")
        << ImapLogin()
               .ExpectMatch("A\\d+ SELECT \"INBOX\"", {"$TAG NO no such mailbox"})
               .ExpectMatch("A\\d+ LOGOUT", {"* BYE", "$TAG OK"})
        << false
        << QByteArrayList{"CAPABILITY", "LOGIN \"user\" \"secret\"", "SELECT \"INBOX\"", "LOGOUT"};
    QTest::newRow("login refused")
        << TScript()
               .Send({"* OK ready"})
               .ExpectMatch("A\\d+ CAPABILITY", {"$TAG OK"})
               .ExpectMatch("A\\d+ LOGIN .*", {"$TAG NO [AUTHENTICATIONFAILED] no"})
               .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"})
        << false << QByteArrayList{"CAPABILITY", "LOGIN \"user\" \"secret\"", "LOGOUT"};
    QTest::newRow("nothing unseen")
        << SelectInbox(1)
               .ExpectMatch("A\\d+ UID SEARCH UNSEEN", {"* SEARCH", "$TAG OK"})
               .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"})
        << true
        << QByteArrayList{"CAPABILITY", "LOGIN \"user\" \"secret\"", "SELECT \"INBOX\"",
                          "UID SEARCH UNSEEN", "LOGOUT"};
  }

  // The scan and the connection test against the same server behaviour.
  void failuresGiveFalseAndLogOut() {
    QFETCH(TScript, script);
    QFETCH(bool, testResult);
    QFETCH(QByteArrayList, expected);
    TScriptedServer server(script);
    // SEARCH follows an accepted SELECT only, so the connection test meets
    // the same script up to its LOGOUT.
    FContext->Settings.Pipelining = false;
    TMessageHeaders headers;
    QVERIFY(!QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(WithoutTags(server.Received()), expected);

    TScript testScript = script;
    TScriptedServer again(testScript);
    QCOMPARE(TestIMAPConnection(*FContext, TestAccount(again.Port())), testResult);
    QVERIFY(again.WaitFinished());
    QCOMPARE(WithoutTags(again.Received()).last(), QByteArray("LOGOUT"));
  }

  void loginQuotesOrSendsLiterals_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::newRow("plain") << "user"
                           << "secret" << QByteArrayList{"A2 LOGIN \"user\" \"secret\""};
    QTest::newRow("quote and backslash")
        << "a\"b"
        << "p\\w \"x\"" << QByteArrayList{"A2 LOGIN \"a\\\"b\" \"p\\\\w \\\"x\\\"\""};
    QTest::newRow("8-bit login") << "jürgen"
                                 << "secret" << QByteArrayList{"A2 LOGIN {7}", "jürgen \"secret\""};
    QTest::newRow("8-bit password")
        << "user"
        << "pässwörd" << QByteArrayList{"A2 LOGIN \"user\" {10}", "pässwörd"};
    QTest::newRow("both 8-bit") << "ü"
                                << "ö" << QByteArrayList{"A2 LOGIN {2}", "ü {2}", "ö"};
  }

  void loginQuotesOrSendsLiterals() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QByteArrayList, lines);
    TScript script = TScript().Send({"* OK ready"}).Expect("A1 CAPABILITY", {"A1 OK"});
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const QByteArrayList reply{lines[i].endsWith('}') ? QByteArray("+ go on") : "A2 OK"};
      if (i == 0)
        script.Expect(lines[i], reply);
      else
        script.ExpectContinuation(lines[i], reply);
    }
    script.Expect("A3 SELECT \"INBOX\"", {"* 0 EXISTS", "A3 OK"}).Expect("A4 LOGOUT", {"A4 OK"});
    TScriptedServer server(script);
    QVERIFY(TestIMAPConnection(*FContext, TestAccount(server.Port(), login, password)));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
  }

  void oversizedLiteralsAreProtocolErrors_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("one literal over the limit") << QByteArray("* 1 FETCH (BODY[] {300000000}");
    // Each literal is within the limit; announcing the second one brings
    // the response past the cap (the message itself would not be held in
    // memory, so the literals here are other sections).
    QTest::newRow("literals together over the cap") << "* 1 FETCH (BODY[1] {2097152}\r\n" +
                                                           QByteArray(2 << 20, 'x') + " BODY[2] {" +
                                                           QByteArray::number(MaxImapLiteral) + "}";
  }

  // The fetch fails as soon as the sizes are announced, without reading (or
  // allocating) the data, and nothing more is sent into the broken stream.
  void oversizedLiteralsAreProtocolErrors() {
    QFETCH(QByteArray, reply);
    TScriptedServer server(
        ImapLogin().ExpectMatch("A\\d+ FETCH 1 \\(BODY.PEEK\\[\\]\\)", {reply}).Hold());
    TImapClient client(*FContext, TestAccount(server.Port()));
    client.Connect();
    QElapsedTimer timer;
    timer.start();
    try {
      client.FetchWhole(1);
      QFAIL("must raise");
    } catch (const TMailError &error) {
      QVERIFY2(error.Message().startsWith("Protocol error"), qPrintable(error.Message()));
    }
    QVERIFY2(timer.elapsed() < 5000, "the literal was waited for");
    QVERIFY(!client.IsConnected());
    client.Logout();
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QVERIFY(!WithoutTags(server.Received()).contains("LOGOUT"));
  }

  void parserReadsResponseSyntax() {
    const TImapResponse fetch = ParseImapResponse(
        "* 7 FETCH (UID 99 FLAGS (\\Seen $Junk) BODY[HEADER.FIELDS (FROM TO)] {5}\r\nab\r\nc "
        "ENVELOPE (NIL \"q\\\"x\\\\y\" (\"a\" NIL)) X-GM-LABELS ())");
    QCOMPARE(fetch.Tag, QByteArray("*"));
    QCOMPARE(fetch.Number, qint64(7));
    QCOMPARE(fetch.Name, QByteArray("FETCH"));
    QCOMPARE(FetchItem(fetch, "uid")->Text, QByteArray("99"));
    QCOMPARE(FetchItem(fetch, "FLAGS")->Items.size(), size_t(2));
    QCOMPARE(FetchItem(fetch, "FLAGS")->Items[1].Text, QByteArray("$Junk"));
    QCOMPARE(FetchItem(fetch, "BODY[HEADER.FIELDS (FROM TO)]")->Text, QByteArray("ab\r\nc"));
    const TImapValue *envelope = FetchItem(fetch, "ENVELOPE");
    QCOMPARE(envelope->Items[0].Kind, TImapValue::ikNil);
    QCOMPARE(envelope->Items[1].Text, QByteArray("q\"x\\y"));
    QCOMPARE(envelope->Items[2].Items[1].Kind, TImapValue::ikNil);
    QVERIFY(FetchItem(fetch, "X-GM-LABELS")->Items.empty());

    const TImapResponse tagged = ParseImapResponse("A5 no [ALERT] text with \"odd quote {5}");
    QCOMPARE(tagged.Status, QByteArray("NO"));
    QCOMPARE(tagged.Text, QByteArray("[ALERT] text with \"odd quote {5}"));
    QVERIFY(!MayCarryLiterals("A5 NO text {5}"));
    QVERIFY(MayCarryLiterals("* 1 FETCH (BODY[] {5}"));
    QCOMPARE(TrailingLiteralSize("* 1 FETCH (BODY[] {12+}"), qint64(12));
  }

  void parserBadOrDeepInput_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("valid");
    const auto nested = [](int depth) {
      return "* 1 FETCH (X " + QByteArray(depth - 1, '(') + QByteArray(depth - 1, ')') + ")";
    };
    QTest::newRow("unclosed list") << QByteArray("* 1 FETCH (FLAGS (\\Seen)") << false;
    QTest::newRow("literal data missing") << QByteArray("* 1 FETCH (BODY[] {9}\r\nshort)") << false;
    QTest::newRow("nested to the limit") << nested(MaxImapNesting) << true;
    QTest::newRow("nested one deeper") << nested(MaxImapNesting + 1) << false;
    QTest::newRow("100000 open lists") << "* 1 FETCH (" + QByteArray(100000, '(') << false;
    // Untagged data other than FETCH that cannot be read is dropped.
    QTest::newRow("100000 open lists, not FETCH") << "* LIST " + QByteArray(100000, '(') << true;
  }

  // Malformed input raises the parser's error; nesting is bounded so that a
  // hostile server cannot exhaust the stack.
  void parserBadOrDeepInput() {
    QFETCH(QByteArray, raw);
    QFETCH(bool, valid);
    if (valid)
      ParseImapResponse(raw);
    else
      QVERIFY_THROWS_EXCEPTION(TMailError, ParseImapResponse(raw));
  }
};

int RunImapTests(int argc, char **argv) {
  TestImap test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_imap.moc"
