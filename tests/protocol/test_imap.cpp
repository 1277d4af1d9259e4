#include "ProtocolTest.h"
#include "core/Error.h"
#include "mail/ImapClient.h"
#include "mail/ImapParser.h"
#include "mail/KnownMessageList.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray Header(const QByteArray &subject) {
  return "From: Dee <dee@example.org>\r\nSubject: " + subject + "\r\n\r\n";
}

QByteArrayList Flags(int number, const QByteArray &flags) {
  return {"* " + QByteArray::number(number) + " FETCH (FLAGS (" + flags + "))", "$TAG OK done"};
}

QString Fetch(int number, const char *items) {
  return QStringLiteral("A\\d+ FETCH %1 \\(%2\\)")
      .arg(number)
      .arg(QRegularExpression::escape(QLatin1String(items)));
}

QString Store(int number, const char *flags) {
  return QStringLiteral("A\\d+ STORE %1 FLAGS.SILENT %2")
      .arg(number)
      .arg(QRegularExpression::escape(QLatin1String(flags)));
}

TScript SelectInbox(int exists) {
  return ImapLogin().ExpectMatch("A\\d+ SELECT \"INBOX\"",
                                 {"* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)",
                                  "* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen "
                                  "\\Draft \\*)] Flags permitted.",
                                  "* " + QByteArray::number(exists) + " EXISTS", "* 0 RECENT",
                                  "$TAG OK [READ-WRITE] Select completed."});
}

} // namespace

class TestImap : public QObject {
  Q_OBJECT
  std::unique_ptr<TCheckContext> FContext;

private slots:
  // A fresh context per test: an empty known-message list.
  void init() { FContext = std::make_unique<TCheckContext>(); }

  // Messages 2 and 4 of five are unseen: only they are listed, each header
  // fetch followed by a STORE that puts the flags back as they were. One at a
  // time, each message gets all its commands before the next; pipelined, the
  // flag fetches go out together and the server gets each message's commands
  // in the same order.
  void scanListsUnseenAndRestoresFlags_data() {
    QTest::addColumn<bool>("pipelined");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("one at a time")
        << false << QStringList{"F1", "F2", "H2", "S2", "F3", "F4", "H4", "S4", "F5"};
    QTest::newRow("pipelined") << true
                               << QStringList{"F1", "F2", "F3", "F4", "F5", "H2", "S2", "H4", "S4"};
  }
  void scanListsUnseenAndRestoresFlags() {
    QFETCH(bool, pipelined);
    QFETCH(QStringList, order);
    const QMap<QString, std::pair<QString, QByteArrayList>> steps{
        {"F1", {Fetch(1, "FLAGS"), Flags(1, "\\Seen")}},
        {"F2", {Fetch(2, "FLAGS"), Flags(2, "\\Flagged \\Answered \\Recent")}},
        {"H2",
         {Fetch(2, "RFC822.HEADER"),
          {FetchLiteral(2, "RFC822.HEADER", Header("Two"), "UID 42 "), "$TAG OK done"}}},
        {"S2", {Store(2, "(\\Answered \\Flagged)"), {"$TAG OK"}}},
        {"F3", {Fetch(3, "FLAGS"), Flags(3, "\\Deleted \\SEEN")}},
        {"F4", {Fetch(4, "FLAGS"), Flags(4, "")}},
        {"H4",
         {Fetch(4, "RFC822.HEADER"),
          {"* 4 FETCH (RFC822.HEADER \"Subject: \\\"Four\\\" \\\\o/\")", "$TAG OK done"}}},
        {"S4", {Store(4, "()"), {"$TAG NO not today"}}},
        {"F5", {Fetch(5, "FLAGS"), Flags(5, "\\Seen \\Answered")}}};
    TScript script = SelectInbox(5);
    for (const QString &step : order)
      script.ExpectMatch(steps[step].first, steps[step].second);
    TScriptedServer server(script.ExpectMatch("A\\d+ LOGOUT", {"* BYE", "$TAG OK"}));
    FContext->Settings.Pipelining = pipelined;
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(PerMessage(server.Received()),
             (QMap<QByteArray, QByteArrayList>{
                 {"1", {"FETCH 1 (FLAGS)"}},
                 {"2",
                  {"FETCH 2 (FLAGS)", "FETCH 2 (RFC822.HEADER)",
                   "STORE 2 FLAGS.SILENT (\\Answered \\Flagged)"}},
                 {"3", {"FETCH 3 (FLAGS)"}},
                 {"4", {"FETCH 4 (FLAGS)", "FETCH 4 (RFC822.HEADER)", "STORE 4 FLAGS.SILENT ()"}},
                 {"5", {"FETCH 5 (FLAGS)"}}}));
    // Commands really left before the answers to the ones before them.
    QCOMPARE(server.MaxLinesPerRead() > 1, pipelined);
    QCOMPARE(headers.size(), size_t(2));
    QCOMPARE(headers[0].Subject, QStringLiteral("Two"));
    QCOMPARE(headers[0].UID, QStringLiteral("42"));
    QCOMPARE(headers[0].SenderName, QStringLiteral("Dee"));
    QCOMPARE(headers[0].SenderAddress, QStringLiteral("dee@example.org"));
    QCOMPARE(headers[1].Subject, QStringLiteral("\"Four\" \\o/"));
    QCOMPARE(headers[1].UID, QString());
  }

  // New messages are fetched whole with BODY.PEEK[]; a known subject is not;
  // flags the server will not give count as none.
  void retrieveFullPeeksAtNewMessages_data() {
    QTest::addColumn<bool>("pipelined");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("one at a time")
        << false << QStringList{"F1", "H1", "S1", "W1", "F2", "H2", "S2"};
    QTest::newRow("pipelined") << true << QStringList{"F1", "F2", "H1", "S1", "H2", "S2", "W1"};
  }
  void retrieveFullPeeksAtNewMessages() {
    QFETCH(bool, pipelined);
    QFETCH(QStringList, order);
    FContext->KnownMessages.Remember(QString(), QStringLiteral("Old"));
    const QByteArray whole = Header("New") + "Body line\r\n";
    const QMap<QString, std::pair<QString, QByteArrayList>> steps{
        {"F1", {Fetch(1, "FLAGS"), {"$TAG NO cannot"}}},
        {"H1",
         {Fetch(1, "RFC822.HEADER"), {FetchLiteral(1, "RFC822.HEADER", Header("New")), "$TAG OK"}}},
        {"S1", {Store(1, "()"), {"$TAG OK"}}},
        {"W1",
         {Fetch(1, "BODY.PEEK[]"),
          {"* 1 FETCH (FLAGS (\\Recent))", FetchLiteral(1, "BODY[]", whole), "$TAG OK"}}},
        {"F2", {Fetch(2, "FLAGS"), Flags(2, "\\Draft")}},
        {"H2",
         {Fetch(2, "RFC822.HEADER"), {FetchLiteral(2, "RFC822.HEADER", Header("Old")), "$TAG OK"}}},
        {"S2", {Store(2, "(\\Draft)"), {"$TAG OK"}}}};
    TScript script = SelectInbox(2);
    for (const QString &step : order)
      script.ExpectMatch(steps[step].first, steps[step].second);
    TScriptedServer server(script.ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}));
    FContext->Settings.Pipelining = pipelined;
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, true));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(PerMessage(server.Received()).value("1"),
             QByteArrayList({"FETCH 1 (FLAGS)", "FETCH 1 (RFC822.HEADER)",
                             "STORE 1 FLAGS.SILENT ()", "FETCH 1 (BODY.PEEK[])"}));
    QCOMPARE(headers.size(), size_t(2));
    QCOMPARE(headers[0].IdMessage->ToWire(), whole);
    QVERIFY(!headers[1].IdMessage->ToWire().contains("Body line"));
  }

  // Thousands of commands in one window, far more than the socket buffers
  // hold, while the server answers each before it reads the next: the
  // client must read answers while it writes, or both sides wait for ever.
  void windowBeyondSocketBuffersDoesNotDeadlock() {
    constexpr int Count = 5000;
    TScript script = SelectInbox(Count);
    int tag = 3; // A1 CAPABILITY, A2 LOGIN, A3 SELECT
    for (int i = 1; i <= Count; ++i)
      script.Expect("A" + QByteArray::number(++tag) + " FETCH " + QByteArray::number(i) +
                        " (FLAGS)",
                    Flags(i, ""));
    const QByteArray padding = "X-Padding: " + QByteArray(400, 'p') + "\r\n";
    for (int i = 1; i <= Count; ++i) {
      const QByteArray n = QByteArray::number(i);
      const QByteArray headerTag = "A" + QByteArray::number(++tag);
      const QByteArray storeTag = "A" + QByteArray::number(++tag);
      script
          .Expect(
              headerTag + " FETCH " + n + " (RFC822.HEADER)",
              {FetchLiteral(i, "RFC822.HEADER", padding + Header("Message " + n)), "$TAG OK done"})
          .Expect(storeTag + " STORE " + n + " FLAGS.SILENT ()", {"$TAG OK"});
    }
    TScriptedServer server(script.ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"}));
    server.SetSocketBuffers(4096);
    FContext->Settings.PipelineWindow = qsizetype(1) << 30;
    TMessageHeaders headers;
    QVERIFY(QueryIMAPHeaders(*FContext, TestAccount(server.Port()), headers, false));
    QVERIFY(server.WaitFinished());
    QCOMPARE(server.Errors(), QStringList());
    QCOMPARE(headers.size(), size_t(Count));
    QCOMPARE(headers.back().Subject, QStringLiteral("Message %1").arg(Count));
  }

  // Trouble in the middle of a window fails the scan: a server leaving, a
  // response that cannot be read. Nothing more is sent into the broken
  // conversation.
  void failureInMidWindowFailsTheScan_data() {
    QTest::addColumn<TScript>("script");
    const TScript start = SelectInbox(4)
                              .ExpectMatch(Fetch(1, "FLAGS"), Flags(1, "\\Seen"))
                              .ExpectMatch(Fetch(2, "FLAGS"), {"* 2 FETCH (FLAGS ())"});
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
    QCOMPARE(received.mid(3, 2), QByteArrayList({"FETCH 1 (FLAGS)", "FETCH 2 (FLAGS)"}));
    QVERIFY(!received.contains("LOGOUT"));
  }

  // Counts and refusals that would make a scan endless or huge end it: an
  // EXISTS beyond a million, a run of refused FETCH commands.
  void hugeCountOrRefusedFetchesEndTheScan_data() {
    QTest::addColumn<qint64>("exists");
    QTest::addColumn<int>("messages"); // messages the server gets commands for
    QTest::newRow("4000000000 EXISTS") << qint64(4000000000) << 0;
    // A refused flag fetch lists the message; its header fetch is refused
    // too: the eighth message brings the sixteenth refusal.
    QTest::newRow("every FETCH refused") << qint64(100000) << 8;
  }
  void hugeCountOrRefusedFetchesEndTheScan() {
    QFETCH(qint64, exists);
    QFETCH(int, messages);
    TScript script = SelectInbox(exists);
    for (int i = 1; i <= messages; ++i) {
      script.ExpectMatch(Fetch(i, "FLAGS"), {"$TAG NO not now"})
          .ExpectMatch(Fetch(i, "RFC822.HEADER"), {"$TAG NO not now"});
      if (i < messages)
        script.ExpectMatch(Store(i, "()"), {"$TAG OK"});
    }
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
    QCOMPARE(server.Received().size(), 3 + std::max(0, messages * 3 - 1) + 1);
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
               .ExpectMatch(Fetch(1, "FLAGS"), Flags(1, "\\Seen"))
               .ExpectMatch("A\\d+ LOGOUT", {"$TAG OK"})
        << true
        << QByteArrayList{"CAPABILITY", "LOGIN \"user\" \"secret\"", "SELECT \"INBOX\"",
                          "FETCH 1 (FLAGS)", "LOGOUT"};
  }

  // The scan and the connection test against the same server behaviour.
  void failuresGiveFalseAndLogOut() {
    QFETCH(TScript, script);
    QFETCH(bool, testResult);
    QFETCH(QByteArrayList, expected);
    TScriptedServer server(script);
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
    TScriptedServer server(ImapLogin().ExpectMatch(Fetch(1, "BODY.PEEK[]"), {reply}).Hold());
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

  void storeFlagOrder() {
    QCOMPARE(StoreFlagList({"\\Seen", "\\draft", "$Label", "\\Recent", "\\Answered", "Work",
                            "\\Unknown", "bad]word"}),
             QByteArray("(\\Answered \\Draft \\Seen $Label Work)"));
    QCOMPARE(StoreFlagList({}), QByteArray("()"));
  }
};

int RunImapTests(int argc, char **argv) {
  TestImap test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_imap.moc"
